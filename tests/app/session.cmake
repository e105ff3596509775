# Session start and stop, capture set-up and recovery, the offline model: on
# fakes, step by step.
quillmere_add_test(quillmere_app_session_tests LABEL app
    SOURCES StartGuardsTest.cpp SessionStartTest.cpp SessionStartStepsTest.cpp SessionRaceTest.cpp ModelManagementTest.cpp LiveSessionTest.cpp
        SessionTestSupport.h
    LIBS quillmere_app_testsupport)

# A combined session end to end on a private PulseAudio daemon, the real
# detector and the remote engine against a loopback transcription server.
quillmere_add_test(quillmere_app_session_e2e_tests LABEL app
    SOURCES SessionEndToEndFixture.h SessionEndToEndTest.cpp LiveRecognizerEndToEndTest.cpp
    LIBS quillmere_app_testsupport quillmere_capture_testsupport)
