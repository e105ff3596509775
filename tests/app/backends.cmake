# Back ends and connection tests, Ollama pulls, updates and launch at login.
quillmere_add_test(quillmere_app_backend_tests LABEL app
    SOURCES BackendSettingsTest.cpp KeysAndSwitchesTest.cpp ConnectionTestsTest.cpp RemoteASRConnectionTest.cpp OllamaTest.cpp UpdateCheckTest.cpp UpdateInstallTest.cpp UpdateTestFixture.h AutostartEntryTest.cpp BackendTestSupport.h RecordingServer.h
    LIBS quillmere_app_testsupport)
