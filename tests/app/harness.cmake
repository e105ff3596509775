quillmere_add_test(quillmere_app_harness_tests LABEL app
    SOURCES HarnessTest.cpp
    LIBS quillmere_app_testsupport)
