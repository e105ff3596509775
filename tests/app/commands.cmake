# The eight commands over a private session bus (dbus-run-session, dbus-send).
quillmere_add_test(quillmere_app_command_tests LABEL app
    SOURCES CommandSessionTest.cpp CommandBurstTest.cpp CommandReceiverTest.cpp CommandBusTestSupport.h
    LIBS quillmere_app_testsupport Qt6::DBus)
