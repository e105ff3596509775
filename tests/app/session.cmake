# Session start and stop, capture set-up and recovery, the offline model: on
# fakes, step by step.
quillmere_add_test(quillmere_app_session_tests LABEL app
    SOURCES SessionStartTest.cpp SessionRaceTest.cpp ModelManagementTest.cpp SessionTestSupport.h
    LIBS quillmere_app_testsupport)
