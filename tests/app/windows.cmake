quillmere_add_test(quillmere_app_window_tests LABEL app
    SOURCES WindowModeTest.cpp
    LIBS quillmere_app_testsupport)
