// The eight commands for real: a private session bus from dbus-run-session,
// the command receiver listening on it for a state on fakes, and each signal
// sent by dbus-send with a string argument, without one and with one of
// another type.
#include "AppHarness.h"
#include "support/SessionLogFile.h"

#include "app/CommandReceiver.h"
#include "data/DataFolder.h"
#include "data/Preferences.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// The argument forms every command is sent with: a string, none, and a
// 32-bit integer where a string belongs.
struct ArgumentForm {
    const char* name;
    QStringList dbusSendArguments;
};
const ArgumentForm argumentForms[] = {
    {"string", {QStringLiteral("string:x")}},
    {"none", {}},
    {"int32", {QStringLiteral("int32:7")}},
};

} // namespace

// Counts the commands that reached this process, so a test knows when the
// receiver has had its turn.
class CommandCounter : public QObject {
    Q_OBJECT
public:
    int seen = 0;
public Q_SLOTS:
    void count(const QDBusMessage&) { ++seen; }
};

namespace {

class CommandBusTest : public ::testing::Test {
protected:
    // One private bus for the whole program: dbus-run-session runs a shell
    // that prints the bus address and then waits on its input, so closing
    // that input ends the shell, and with it the bus.
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty()) {
            skipReason = "dbus-run-session or dbus-send is not installed";
            return;
        }
        bus = std::make_unique<QProcess>();
        bus->start(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat")});
        if (!bus->waitForStarted(5000) || !bus->waitForReadyRead(10000)) {
            skipReason = "dbus-run-session did not start a bus";
            return;
        }
        const QByteArray address = bus->readLine().trimmed();
        if (address.isEmpty()) {
            skipReason = "dbus-run-session gave no bus address";
            return;
        }
        // Before anything in this process opens the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }

    static void TearDownTestSuite() {
        if (bus) {
            bus->closeWriteChannel();
            bus->waitForFinished(5000);
            bus.reset();
        }
    }

    void SetUp() override {
        if (!skipReason.empty()) {
            GTEST_SKIP() << skipReason;
        }
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(DataFolder::ensureExists());
        for (const QString& command : CommandReceiver::commandNames()) {
            ASSERT_TRUE(QDBusConnection::sessionBus().connect(
                QString(), QString(), QString::fromLatin1(CommandReceiver::interfaceName), command, &counter,
                SLOT(count(QDBusMessage))));
        }
    }

    void TearDown() override {
        for (const QString& command : CommandReceiver::commandNames()) {
            QDBusConnection::sessionBus().disconnect(QString(), QString(),
                                                     QString::fromLatin1(CommandReceiver::interfaceName), command,
                                                     &counter, SLOT(count(QDBusMessage)));
        }
    }

    AppState& make() {
        AppState& state = harness.make();
        receiver = std::make_unique<CommandReceiver>(state);
        EXPECT_TRUE(receiver->listen());
        return state;
    }

    // Sends one command with dbus-send and returns once the receiver's task
    // for it has run.
    void send(const QString& command, const QStringList& argument = {}) {
        const int before = counter.seen;
        QStringList arguments{QStringLiteral("--session"), QStringLiteral("--type=signal"), QStringLiteral("/"),
                              QStringLiteral("com.oskel.quillmere.") + command};
        arguments += argument;
        ASSERT_EQ(QProcess::execute(QStringLiteral("dbus-send"), arguments), 0);
        ASSERT_TRUE(waitUntil([&] { return counter.seen > before; }));
        // The receiver got it in the same turn as the counter; its task is
        // posted behind, so a few more turns run it.
        waitUntil([] { return false; }, 30);
    }

    inline static std::unique_ptr<QProcess> bus;
    inline static std::string skipReason;

    AppHarness harness;
    CommandCounter counter;
    std::unique_ptr<CommandReceiver> receiver;
};

TEST_F(CommandBusTest, SelectLangMatchesTheCodeExactlyAndElseMeansAutomatic) {
    AppState& state = make();
    struct Case {
        const char* name;
        AppState::AudioLanguage before;
        QStringList argument;
        AppState::AudioLanguage after;
    };
    const Case cases[] = {
        {"zh", AppState::AudioLanguage::Auto, {QStringLiteral("string:zh")}, AppState::AudioLanguage::Zh},
        {"en", AppState::AudioLanguage::Zh, {QStringLiteral("string:en")}, AppState::AudioLanguage::En},
        {"auto", AppState::AudioLanguage::En, {QStringLiteral("string:auto")}, AppState::AudioLanguage::Auto},
        {"capitals", AppState::AudioLanguage::Zh, {QStringLiteral("string:ZH")}, AppState::AudioLanguage::Auto},
        {"unknown code", AppState::AudioLanguage::En, {QStringLiteral("string:fr")}, AppState::AudioLanguage::Auto},
        {"a number", AppState::AudioLanguage::Zh, {QStringLiteral("int32:1")}, AppState::AudioLanguage::Auto},
        {"no argument", AppState::AudioLanguage::En, {}, AppState::AudioLanguage::Auto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.assignLanguage(c.before);
        send(QStringLiteral("selectLang"), c.argument);
        EXPECT_EQ(state.language(), c.after);
        EXPECT_EQ(Preferences::value(QStringLiteral("audioLanguage")).toString(), AppState::rawValue(c.after));
        EXPECT_EQ(SessionLogFile::messages().last(), QStringLiteral("language: ") + AppState::rawValue(c.after));
    }

    // The language already in use: nothing is stored again and nothing logged.
    Preferences::remove(QStringLiteral("audioLanguage"));
    const QString logBefore = SessionLogFile::text();
    send(QStringLiteral("selectLang"), {QStringLiteral("string:auto")});
    send(QStringLiteral("selectLang"), {QStringLiteral("uint32:3")});
    EXPECT_EQ(state.language(), AppState::AudioLanguage::Auto);
    EXPECT_FALSE(Preferences::contains(QStringLiteral("audioLanguage")));
    EXPECT_EQ(SessionLogFile::text(), logBefore);
}

TEST_F(CommandBusTest, SelectLangReachesTheRunningRecogniser) {
    const auto engine = std::make_shared<FakeEngine>();
    harness.recognizers->nextRemote = engine;
    AppState& state = make();
    state.assignAsrBackend(AppState::ASRBackend::Remote);
    ASSERT_TRUE(waitFor(state.start()));
    ASSERT_EQ(state.phase(), AppState::Phase::Running);

    send(QStringLiteral("selectLang"), {QStringLiteral("string:zh")});
    EXPECT_EQ(engine->forcedLanguage(), QStringLiteral("zh"));
    send(QStringLiteral("selectLang"));
    EXPECT_EQ(engine->forcedLanguage(), std::nullopt);
    EXPECT_EQ(state.phase(), AppState::Phase::Running);
}

TEST_F(CommandBusTest, RequestPermissionAsksAndLogsTheAnswerWithoutTouchingThePhase) {
    AppState& state = make();
    bool grant = true;
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        harness.permissions->pendingScreen.clear();
        send(QStringLiteral("requestPermission"), form.dbusSendArguments);
        ASSERT_EQ(harness.permissions->pendingScreen.size(), 1u);
        harness.permissions->pendingScreen.front()(grant);
        EXPECT_EQ(SessionLogFile::messages().last(), QStringLiteral("permission request result: ") +
                                                          (grant ? QStringLiteral("true") : QStringLiteral("false")));
        EXPECT_EQ(state.phase(), AppState::Phase::Idle);
        grant = !grant;
    }
}

TEST_F(CommandBusTest, RelaunchGoesToTheShellWhateverTheArgument) {
    make();
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        harness.shell->log.clear();
        send(QStringLiteral("relaunch"), form.dbusSendArguments);
        EXPECT_EQ(harness.shell->log, QStringList{QStringLiteral("relaunch")});
    }
}

TEST_F(CommandBusTest, PinMovesThePanelBetweenPopupAndWindow) {
    AppState& state = make();
    const AppState::WindowMode after[] = {AppState::WindowMode::Normal, AppState::WindowMode::Popover,
                                          AppState::WindowMode::Normal};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(argumentForms[i].name);
        send(QStringLiteral("pin"), argumentForms[i].dbusSendArguments);
        EXPECT_EQ(state.windowMode(), after[i]);
        EXPECT_EQ(harness.shell->detachedWindowOpen, after[i] == AppState::WindowMode::Normal);
    }
}

TEST_F(CommandBusTest, ExportHTMLOffersTheSessionOnScreen) {
    AppState& state = make();
    SavedSession shown{.id = QUuid::createUuid(), .date = harness.now};
    shown.terms = {{QStringLiteral("RAG"), QString(), QStringLiteral("检索增强生成")}};
    state.assignViewingHistory(shown);
    harness.saveDialog->answer = std::nullopt; // the user cancels each time
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        const size_t before = harness.saveDialog->requests.size();
        send(QStringLiteral("exportHTML"), form.dbusSendArguments);
        ASSERT_TRUE(waitUntil([&] { return harness.saveDialog->requests.size() == before + 1; }));
        EXPECT_EQ(harness.saveDialog->requests.back(), HTMLExporter::savePanelRequest(shown));
        waitUntil([] { return false; }, 20);
    }
    EXPECT_FALSE(state.exportTask);
}

TEST_F(CommandBusTest, StartAndStopRunTheSession) {
    AppState& state = make();
    state.assignAsrBackend(AppState::ASRBackend::Remote);
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        send(QStringLiteral("start"), form.dbusSendArguments);
        ASSERT_TRUE(waitUntil([&] { return state.phase() == AppState::Phase::Running; }))
            << state.phaseMessage().toStdString();
        EXPECT_EQ(harness.captures->ledger->systemRunning, 1);
        send(QStringLiteral("stop"), form.dbusSendArguments);
        EXPECT_EQ(state.phase(), AppState::Phase::Idle);
        EXPECT_EQ(harness.captures->ledger->systemRunning, 0);
    }
}

TEST_F(CommandBusTest, SelectMicRecordsFromTheNamedDeviceElseTheFirst) {
    const AudioInputDevice builtIn{.id = 3, .uid = QStringLiteral("built-in"), .name = QStringLiteral("内置麦克风")};
    const AudioInputDevice usb{.id = 7, .uid = QStringLiteral("usb-mic"), .name = QStringLiteral("USB Mic")};
    harness.captures->devices = {builtIn, usb};
    AppState& state = make();
    state.assignAsrBackend(AppState::ASRBackend::Remote);
    struct Case {
        const char* name;
        AudioSource before;
        bool running; // a session runs when the command arrives
        QStringList argument;
        AudioInputDevice chosen;
    };
    const Case cases[] = {
        {"a listed device", AudioSource::system(), false, {QStringLiteral("string:usb-mic")}, usb},
        {"a device that is gone", AudioSource::system(), false, {QStringLiteral("string:gone")}, builtIn},
        {"no argument", AudioSource::microphone(usb.uid), false, {}, builtIn},
        {"a number", AudioSource::system(), false, {QStringLiteral("int32:7")}, builtIn},
        {"while a combined session runs", AudioSource::systemAndMic(builtIn.uid), true,
         {QStringLiteral("string:usb-mic")}, usb},
        {"the running microphone again", AudioSource::microphone(usb.uid), true, {QStringLiteral("string:usb-mic")},
         usb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.stop();
        state.assignSource(c.before);
        if (c.running) {
            ASSERT_TRUE(waitFor(state.start()));
            ASSERT_EQ(state.phase(), AppState::Phase::Running);
        }
        const qsizetype logged = SessionLogFile::messages().size();
        send(QStringLiteral("selectMic"), c.argument);
        const AudioSource expected = AudioSource::microphone(c.chosen.uid);
        ASSERT_TRUE(waitUntil([&] {
            return state.phase() == AppState::Phase::Running && state.source() == expected &&
                   harness.captures->ledger->microphoneRunning == 1;
        })) << state.phaseMessage().toStdString();
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(harness.captures->lastMicrophone->startedOn, c.chosen.id);
        EXPECT_EQ(harness.captures->ledger->systemRunning, 0);
        EXPECT_EQ(harness.captures->ledger->microphoneRunning, 1);
        EXPECT_TRUE(SessionLogFile::messagesSince(logged).contains(QStringLiteral("selectMic: ") + c.chosen.name));
    }
}

TEST_F(CommandBusTest, SelectMicWithoutInputDevicesOnlyLogs) {
    AppState& state = make();
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        send(QStringLiteral("selectMic"), form.dbusSendArguments);
        EXPECT_EQ(SessionLogFile::messages().last(), QStringLiteral("selectMic: no input devices found"));
        EXPECT_EQ(state.source(), AudioSource::system());
        EXPECT_EQ(state.phase(), AppState::Phase::Idle);
        EXPECT_EQ(harness.captures->microphoneMade, 0);
    }
}

TEST_F(CommandBusTest, TheStateSubscribesAtStartUp) {
    AppState& state = harness.make([](AppEnvironment& env) {
        env.startBackgroundWork = true;
        env.updateServiceBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    });
    send(QStringLiteral("selectLang"), {QStringLiteral("string:en")});
    EXPECT_EQ(state.language(), AppState::AudioLanguage::En);
    send(QStringLiteral("relaunch"));
    EXPECT_EQ(harness.shell->log, QStringList{QStringLiteral("relaunch")}) << "one subscription, one relaunch";
}

TEST_F(CommandBusTest, OnceTheStateIsGoneOnlyRelaunchAndThePermissionRequestAct) {
    AppState& state = make();
    state.assignViewingHistory(SavedSession{.id = QUuid::createUuid(), .date = harness.now,
                                            .terms = {{QStringLiteral("RAG"), QString(), QString()}}});
    harness.destroy();
    const QString logBefore = SessionLogFile::text();

    send(QStringLiteral("exportHTML"));
    send(QStringLiteral("selectLang"), {QStringLiteral("string:zh")});
    send(QStringLiteral("relaunch"));
    send(QStringLiteral("requestPermission"));
    EXPECT_TRUE(harness.saveDialog->requests.empty());
    EXPECT_EQ(harness.shell->log, QStringList{QStringLiteral("relaunch")});
    ASSERT_EQ(harness.permissions->pendingScreen.size(), 1u);
    harness.permissions->pendingScreen.front()(true);
    EXPECT_EQ(SessionLogFile::text(), logBefore);
    EXPECT_FALSE(Preferences::contains(QStringLiteral("audioLanguage")));
}

TEST(CommandArguments, OnlyADBusStringIsAnObject) {
    EXPECT_EQ(CommandReceiver::stringArgument({QStringLiteral("zh")}), QStringLiteral("zh"));
    EXPECT_EQ(CommandReceiver::stringArgument({QString(), 3}), QString());
    EXPECT_EQ(CommandReceiver::stringArgument({}), std::nullopt);
    EXPECT_EQ(CommandReceiver::stringArgument({3}), std::nullopt);
    EXPECT_EQ(CommandReceiver::stringArgument({QByteArray("zh")}), std::nullopt);
}

} // namespace

#include "CommandReceiverTest.moc"
