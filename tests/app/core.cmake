# The application state's core: start-up and settings, periodic work and
# quit, history and drafts, line editing, term suggestions, domain saves.
quillmere_add_test(quillmere_app_core_tests LABEL app
    SOURCES StartupTest.cpp PeriodicTest.cpp HistoryTest.cpp HistoryListTest.cpp HistoryControllerTest.cpp
            EditingTest.cpp TermSuggestionTest.cpp DomainTest.cpp UnreadableTermsTest.cpp StandingNoticeTest.cpp
            DraftKeptAsideTest.cpp CoreTestSupport.h
    LIBS quillmere_app_testsupport)

# Termination for real: a small program on the state, sent signals by a test,
# recording from a private PulseAudio daemon where it needs to.
add_executable(quillmere_termination_probe TerminationProbe.cpp)
target_compile_options(quillmere_termination_probe PRIVATE ${QUILLMERE_WARNINGS})
target_link_libraries(quillmere_termination_probe PRIVATE quillmere_app_testsupport)
set_target_properties(quillmere_termination_probe PROPERTIES AUTOMOC ON)

quillmere_add_test(quillmere_app_termination_tests LABEL app
    SOURCES TerminationTest.cpp ProbeProcess.h CoreTestSupport.h
    LIBS quillmere_app_testsupport quillmere_capture_testsupport)
target_compile_definitions(quillmere_app_termination_tests PRIVATE
    QUILLMERE_TERMINATION_PROBE="$<TARGET_FILE:quillmere_termination_probe>")
add_dependencies(quillmere_app_termination_tests quillmere_termination_probe)

# Long jobs in the probe against slow loopback services: quit ends it in
# time, and on two CPUs the jobs leave starts, repaints and cancels alone.
quillmere_add_test(quillmere_app_long_job_tests LABEL app
    SOURCES LongJobQuitTest.cpp ProbeProcess.h CoreTestSupport.h
    LIBS quillmere_app_testsupport)
target_compile_definitions(quillmere_app_long_job_tests PRIVATE
    QUILLMERE_TERMINATION_PROBE="$<TARGET_FILE:quillmere_termination_probe>")
add_dependencies(quillmere_app_long_job_tests quillmere_termination_probe)
