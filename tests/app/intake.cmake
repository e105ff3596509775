quillmere_add_test(quillmere_app_intake_tests LABEL app
    SOURCES IntakeFixture.h CorrectionRulesTest.cpp ReplyEnvelopeTest.cpp IntakeTest.cpp CorrectionChainTest.cpp
        RetroPassTest.cpp TermCardsTest.cpp TermChangeTest.cpp TermReapplyTest.cpp CompiledUserTermsTest.cpp
        LiveIntakeTest.cpp
    LIBS quillmere_app_testsupport)

quillmere_add_test(quillmere_app_intake_e2e_tests LABEL app
    SOURCES IntakeFixture.h IntakeEndToEndTest.cpp WrappedRepliesEndToEndTest.cpp
    LIBS quillmere_app_testsupport)
