// What the command tests share: one private session bus for the program
// (dbus-run-session), the receiver listening on it for a state on fakes,
// and commands sent by dbus-send.
#pragma once

#include "AppHarness.h"
#include "AppStateTestAccess.h"

#include "app/CommandReceiver.h"
#include "data/DataFolder.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>

#include <memory>

// The argument forms every command is sent with: a string, none, and a
// 32-bit integer where a string belongs.
struct ArgumentForm {
    const char* name;
    QStringList dbusSendArguments;
};
inline const ArgumentForm argumentForms[] = {
    {"string", {QStringLiteral("string:x")}},
    {"none", {}},
    {"int32", {QStringLiteral("int32:7")}},
};

// The input devices the microphone commands choose from.
inline const AudioInputDevice builtIn{
    .id = 3, .uid = QStringLiteral("built-in"), .name = QStringLiteral("内置麦克风")};
inline const AudioInputDevice usb{
    .id = 7, .uid = QStringLiteral("usb-mic"), .name = QStringLiteral("USB Mic")};

// Counts the commands that reached this process, so a test knows when the
// receiver has had its turn.
class CommandCounter : public QObject {
    Q_OBJECT
public:
    int seen = 0;
public Q_SLOTS:
    void count(const QDBusMessage&) { ++seen; }
};

// Waits for the last command of a burst to reach this process, on the bus
// connection's own thread, where the receiver's inbox takes the commands,
// so it sees them arrive while the main thread is busy. The bus hands each
// command to every subscriber on that thread in one go, and in the order
// they came, so once the step after the last command's has run there, the
// inbox holds the whole burst. It subscribes as the receiver does, so the
// bus already sends this process what it watches for, and tells the last
// command by its object path.
class DeliveryWatch : public QObject {
    Q_OBJECT
public:
    // Watches for `command` sent from the object path `path`.
    DeliveryWatch(const QString& command, const QString& path) : command_(command), path_(path) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        moveToThread(bus.interface()->thread());
        subscribed_ =
            bus.connect(QString(), QString(), QString::fromLatin1(CommandReceiver::interfaceName),
                        command_, this, SLOT(see(QDBusMessage)));
    }
    // Let go as the receiver lets go of its inbox: unsubscribed, and
    // deleted on the bus thread without the bus watching for it.
    static void release(DeliveryWatch* watch) {
        QDBusConnection::sessionBus().disconnect(
            QString(), QString(), QString::fromLatin1(CommandReceiver::interfaceName),
            watch->command_, watch, SLOT(see(QDBusMessage)));
        QObject::disconnect(watch, &QObject::destroyed, nullptr, nullptr);
        watch->deleteLater();
    }

    bool subscribed() const { return subscribed_; }
    // Blocks this thread (it stays busy) until the command has arrived.
    bool waitForDelivery(int timeoutMs) { return delivered_.tryAcquire(1, timeoutMs); }

public Q_SLOTS:
    void see(const QDBusMessage& message) {
        if (message.path() == path_) {
            QMetaObject::invokeMethod(
                this, [this] { delivered_.release(); }, Qt::QueuedConnection);
        }
    }

private:
    const QString command_;
    const QString path_;
    bool subscribed_ = false;
    QSemaphore delivered_;
};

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
                QString(), QString(), QString::fromLatin1(CommandReceiver::interfaceName), command,
                &counter, SLOT(count(QDBusMessage))));
        }
    }

    void TearDown() override { stopCounting(); }

    // The counter holds each command on this thread for a moment, as the
    // program itself must not (CommandInbox): a test of large commands
    // lets go of it first.
    void stopCounting() {
        for (const QString& command : CommandReceiver::commandNames()) {
            QDBusConnection::sessionBus().disconnect(
                QString(), QString(), QString::fromLatin1(CommandReceiver::interfaceName), command,
                &counter, SLOT(count(QDBusMessage)));
        }
    }

    AppState& make() {
        AppState& state = harness.make();
        receiver = state.makeCommandReceiver();
        EXPECT_TRUE(receiver->listen());
        return state;
    }

    // make() on the two input devices, builtIn and usb, recording with the
    // remote recogniser.
    AppState& makeWithMicrophones() {
        harness.captures->devices = {builtIn, usb};
        AppState& state = make();
        state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
        return state;
    }

    // Whatever ran stopped, the session on `source`, and recording on it
    // when `recording`.
    static void startOver(AppState& state, const AudioSource& source, bool recording) {
        state.stop();
        state.session()->assignSource(source, AppStateTestAccess::key());
        if (recording) {
            ASSERT_TRUE(waitFor(state.start()));
            ASSERT_EQ(state.session()->phase(), AppState::Phase::Running);
        }
    }

    // Sends one command with dbus-send and returns once the receiver's task
    // for it has run.
    void send(const QString& command, const QStringList& argument = {}) {
        const int before = counter.seen;
        QStringList arguments{QStringLiteral("--session"), QStringLiteral("--type=signal"),
                              QStringLiteral("/"),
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
