# Back ends and connection tests, Ollama pulls, updates and launch at login.
quillmere_add_test(quillmere_app_backend_tests LABEL app
    SOURCES BackendSettingsTest.cpp ConnectionTestsTest.cpp OllamaTest.cpp UpdateTest.cpp AutostartEntryTest.cpp BackendTestSupport.h RecordingServer.h
    LIBS quillmere_app_testsupport)
