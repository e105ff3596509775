// The commands that steer recording, for real over a private session bus:
// the language, start and stop, and the microphone, each sent by dbus-send
// with a string argument, without one and with one of another type.
#include "AppStateTestAccess.h"
#include "CommandBusTestSupport.h"

#include "support/SessionLogFile.h"

#include "data/Preferences.h"

namespace {

// Each test sends a command by name through the fixture's send and then reads what it left behind:
// the session, the stored preference, the log, or the counts that the fake captures keep. The
// starting state is set beforehand, partly through setters that take a test key, so that the
// command is what moves it. Language and stop results are read as soon as send returns, while
// start and a microphone choice are waited for because the session comes up later. Tables of cases
// share one state, so each round first puts it where it needs to be.
TEST_F(CommandBusTest, SelectLangMatchesTheCodeExactlyAndElseMeansAutomatic) {
    AppState& state = make();
    struct Case {
        const char* name;
        AppState::AudioLanguage before;
        QStringList argument;
        AppState::AudioLanguage after;
    };
    // In each case the language before differs from the one after, so a command that was ignored
    // could not pass. Matching respects case: "ZH" leads from Zh to Auto, not back to Zh.
    const Case cases[] = {
        {"zh",
         AppState::AudioLanguage::Auto,
         {QStringLiteral("string:zh")},
         AppState::AudioLanguage::Zh},
        {"en",
         AppState::AudioLanguage::Zh,
         {QStringLiteral("string:en")},
         AppState::AudioLanguage::En},
        {"auto",
         AppState::AudioLanguage::En,
         {QStringLiteral("string:auto")},
         AppState::AudioLanguage::Auto},
        {"capitals",
         AppState::AudioLanguage::Zh,
         {QStringLiteral("string:ZH")},
         AppState::AudioLanguage::Auto},
        {"unknown code",
         AppState::AudioLanguage::En,
         {QStringLiteral("string:fr")},
         AppState::AudioLanguage::Auto},
        {"a number",
         AppState::AudioLanguage::Zh,
         {QStringLiteral("int32:1")},
         AppState::AudioLanguage::Auto},
        {"no argument", AppState::AudioLanguage::En, {}, AppState::AudioLanguage::Auto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly, not by a command, so a case does not depend on what the one before it
        // left.
        state.session()->assignLanguage(c.before, AppStateTestAccess::key());
        send(QStringLiteral("selectLang"), c.argument);
        EXPECT_EQ(state.session()->language(), c.after);
        EXPECT_EQ(Preferences::value(QStringLiteral("audioLanguage")).toString(),
                  StateEnums::rawValue(c.after));
        EXPECT_EQ(SessionLogFile::messages().last(),
                  QStringLiteral("language: ") + StateEnums::rawValue(c.after));
    }

    // The language already in use: nothing is stored again and nothing logged.
    Preferences::remove(QStringLiteral("audioLanguage"));
    // The last case above left Auto in use, and the stored key has just been removed, so even
    // storing the same value again would show.
    const QString logBefore = SessionLogFile::text();
    send(QStringLiteral("selectLang"), {QStringLiteral("string:auto")});
    // A number is not a string argument and reads as automatic, so this too asks for the language
    // already in use.
    send(QStringLiteral("selectLang"), {QStringLiteral("uint32:3")});
    EXPECT_EQ(state.session()->language(), AppState::AudioLanguage::Auto);
    EXPECT_FALSE(Preferences::contains(QStringLiteral("audioLanguage")));
    EXPECT_EQ(SessionLogFile::text(), logBefore);
}

TEST_F(CommandBusTest, SelectLangReachesTheRunningRecogniser) {
    const auto engine = std::make_shared<FakeEngine>();
    // The engine has to be in place before the session starts, and the remote backend chosen, for
    // the session to run on this fake and let the test read it.
    harness.recognizers->nextRemote = engine;
    AppState& state = make();
    state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    ASSERT_TRUE(waitFor(state.start()));
    ASSERT_EQ(state.session()->phase(), AppState::Phase::Running);

    send(QStringLiteral("selectLang"), {QStringLiteral("string:zh")});
    EXPECT_EQ(engine->forcedLanguage(), QStringLiteral("zh"));
    // Without an argument the choice is automatic, which takes the forced language away: the
    // engine holds nullopt, not the text "auto".
    send(QStringLiteral("selectLang"));
    EXPECT_EQ(engine->forcedLanguage(), std::nullopt);
    EXPECT_EQ(state.session()->phase(), AppState::Phase::Running);
}

// The argument plays no part in either command. Each round ends idle with no capture running, so
// the next start begins from a stopped session.
TEST_F(CommandBusTest, StartAndStopRunTheSession) {
    AppState& state = make();
    state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        send(QStringLiteral("start"), form.dbusSendArguments);
        ASSERT_TRUE(waitUntil([&] { return state.session()->phase() == AppState::Phase::Running; }))
            << state.session()->phaseMessage().toStdString();
        // The count shows that the capture really runs, which the phase alone would not; after
        // stop it must be back at 0.
        EXPECT_EQ(harness.captures->ledger->systemRunning, 1);
        send(QStringLiteral("stop"), form.dbusSendArguments);
        EXPECT_EQ(state.session()->phase(), AppState::Phase::Idle);
        EXPECT_EQ(harness.captures->ledger->systemRunning, 0);
    }
}

TEST_F(CommandBusTest, SelectMicRecordsFromTheNamedDeviceElseTheFirst) {
    AppState& state = makeWithMicrophones();
    struct Case {
        const char* name;
        AudioSource before;
        bool running; // a session runs when the command arrives
        QStringList argument;
        AudioInputDevice chosen;
    };
    // A uid that is not listed, a missing argument and a number all fall back to the built-in
    // microphone. The case without an argument begins on the USB one, so that falling back is a
    // visible change.
    const Case cases[] = {
        {"a listed device", AudioSource::system(), false, {QStringLiteral("string:usb-mic")}, usb},
        {"a device that is gone",
         AudioSource::system(),
         false,
         {QStringLiteral("string:gone")},
         builtIn},
        {"no argument", AudioSource::microphone(usb.uid), false, {}, builtIn},
        {"a number", AudioSource::system(), false, {QStringLiteral("int32:7")}, builtIn},
        {"while a combined session runs",
         AudioSource::systemAndMic(builtIn.uid),
         true,
         {QStringLiteral("string:usb-mic")},
         usb},
        {"the running microphone again",
         AudioSource::microphone(usb.uid),
         true,
         {QStringLiteral("string:usb-mic")},
         usb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fatal failure inside a helper only leaves the helper; this wrapper ends the test too,
        // so no command is sent to a session that was not set up.
        ASSERT_NO_FATAL_FAILURE(startOver(state, c.before, c.running));
        // Several cases choose the built-in microphone, so only messages logged after this point
        // count; an earlier case's line would otherwise satisfy the check below.
        const qsizetype logged = SessionLogFile::messages().size();
        send(QStringLiteral("selectMic"), c.argument);
        const AudioSource expected = AudioSource::microphone(c.chosen.uid);
        // The system stream of a combined session stops on its own worker.
        ASSERT_TRUE(waitUntil([&] {
            // For the microphone that already runs, this may hold before the command has had any
            // effect, so the log check below is needed as well.
            return state.session()->phase() == AppState::Phase::Running &&
                   state.session()->source() == expected &&
                   harness.captures->ledger->microphoneRunning == 1 &&
                   harness.captures->ledger->systemRunning == 0;
        })) << state.session()->phaseMessage().toStdString();
        // The condition never holds, so this waits its full time and gives a late extra start or
        // stop the chance to upset the counts checked next.
        waitUntil([] { return false; }, 50);
        // The source names a device by uid, but the capture is started on its id, so both are
        // checked.
        EXPECT_EQ(harness.captures->lastMicrophone->startedOn, c.chosen.id);
        EXPECT_EQ(harness.captures->ledger->systemRunning, 0);
        EXPECT_EQ(harness.captures->ledger->microphoneRunning, 1);
        EXPECT_TRUE(SessionLogFile::messagesSince(logged).contains(QStringLiteral("selectMic: ") +
                                                                   c.chosen.name));
    }
}

// This state is made without microphones. The command then leaves the source and phase alone and
// does not even create a microphone capture, whichever form the argument takes.
TEST_F(CommandBusTest, SelectMicWithoutInputDevicesOnlyLogs) {
    AppState& state = make();
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        send(QStringLiteral("selectMic"), form.dbusSendArguments);
        EXPECT_EQ(SessionLogFile::messages().last(),
                  QStringLiteral("selectMic: no input devices found"));
        EXPECT_EQ(state.session()->source(), AudioSource::system());
        EXPECT_EQ(state.session()->phase(), AppState::Phase::Idle);
        EXPECT_EQ(harness.captures->microphoneMade, 0);
    }
}

} // namespace
