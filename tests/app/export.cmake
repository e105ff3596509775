# Export: the HTML page with its summary stage (real summarizer and cloud
# client against a loopback chat server), and Markdown on the clipboard.
quillmere_add_test(quillmere_app_export_tests LABEL app
    SOURCES ExportSummaryTest.cpp ExportWriteTest.cpp ExportEntryTest.cpp ExportTestSupport.h
    LIBS quillmere_app_testsupport)

quillmere_add_test(quillmere_app_clipboard_tests LABEL app GUI
    SOURCES ClipboardTest.cpp
    LIBS quillmere_app_testsupport)
