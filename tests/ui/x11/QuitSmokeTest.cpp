// The real program ends in time while a transfer trickles: its start-up
// update check asks a service that sends two bytes a second. A SIGTERM or a
// relaunch must end it within the exit budget, so that the next launch is
// not refused as "already running".
#include "AppHarness.h"
#include "X11Desktop.h"
#include "support/LoopbackServer.h"
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

using namespace X11Desktop;
using namespace std::chrono_literals;

// Runs the program against a loopback HTTP service whose reply is far too slow to finish, then
// measures how quickly it exits. The fixture writes the service's address into the settings,
// starts the program, and lets a test begin once the tray icon is visible and a transfer is under
// way. One test ends the program with SIGTERM and starts it again itself; the other sends the
// relaunch signal and follows the bus name to its new owner. Two atomics link the test thread with
// the server's handlers: one counts open transfers, the other cuts them short at teardown.
const QString programClass = QStringLiteral("quillmere");
// Used both as the bus name whose owner is looked up and as the interface of the relaunch signal.
const QString busName = QStringLiteral("com.oskel.quillmere");
// The exit budget: the termination handler's deadline.
constexpr qint64 exitBudgetMs = 3000;

bool hasTrayIcon() {
    for (const Window& window : visibleWindows(programClass)) {
        // The empty check matters because geometryOf gives an empty rectangle when xdotool prints
        // nothing, as for a window that has just gone, and that would pass both size limits.
        if (window.geometry.width() <= 64 && window.geometry.height() <= 64 &&
            !window.geometry.isEmpty()) {
            return true;
        }
    }
    return false;
}

// Gone, or a zombie that nobody has reaped yet (a relaunched instance is no
// child of the test).
bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    // The state letter follows the process name, which stands in parentheses and may itself hold
    // spaces or parentheses, so the last one is searched. In "42 (a) b) Z 1" it is at index 8 and
    // the state at 10. Empty text gives -1 and counts as ended.
    const qsizetype afterName = text.lastIndexOf(')');
    return afterName < 0 || text.mid(afterName + 2, 1) == "Z";
}

// Gives 0 when the lookup fails, as it does while nobody owns the name, so callers can poll
// through the gap between two instances.
qint64 busOwnerPid() {
    const auto reply = QDBusConnection::sessionBus().interface()->servicePid(busName);
    return reply.isValid() ? qint64(reply.value()) : 0;
}

class QuitWhileATransferTrickles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!up()) {
            GTEST_SKIP() << X11Desktop::whyNoDesktop;
        }
        service.server.Get("/api/public/config",
                           [this](const httplib::Request&, httplib::Response& res) {
                               ++trickling;
                               res.set_content_provider(
                                   100000, "application/json",
                                   [this](size_t, size_t, httplib::DataSink& sink) {
                                       // Ten naps of 50 ms make about half a second for two bytes,
                                       // so the 100000 announced would take around seven hours.
                                       // Napping in short steps lets the handler notice released
                                       // within about 50 ms.
                                       for (int i = 0; i < 10 && !released; ++i) {
                                           std::this_thread::sleep_for(50ms);
                                       }
                                       // Returning false makes httplib abandon the reply instead
                                       // of asking for more.
                                       return sink.write("  ", 2) && !released;
                                   },
                                   [this](bool) { --trickling; });
                           });
        ASSERT_TRUE(service.start());
        // Must come before the program starts, since its start-up check has to find this address.
        ASSERT_TRUE(SettingsFile::writeByHand(
            "[General]\nqmServiceBaseURL=" + service.url(QString()).toEncoded() + "\n"));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QUILLMERE_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitUntil([] { return hasTrayIcon(); }, 15000)) << "no tray icon appeared";
        // Without an open transfer the exit would have nothing to hold it up, and the tests would
        // pass without testing anything.
        ASSERT_TRUE(waitUntil([this] { return trickling > 0; }, 15000))
            << "the start-up check never reached the service";
    }
    void TearDown() override {
        // Also runs after a skipped or failed SetUp, so processes that never started are passed
        // over. Both are ended while the service still trickles; only then is the transfer
        // released, before the server is stopped.
        for (QProcess* process : {&program, &next}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(10000);
            }
        }
        released = true;
        service.stop();
        SettingsFile::writeByHand({});
    }

    LoopbackServer service;
    std::atomic<int> trickling{0};
    std::atomic<bool> released{false};
    QProcess program;
    QProcess next;
};

TEST_F(QuitWhileATransferTrickles, SigtermEndsItInTimeAndTheNextLaunchIsNotRefused) {
    QElapsedTimer clock;
    clock.start();
    program.terminate();
    // Waits ten times the budget, so that a late exit is reported with its measured time by the
    // check below.
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running 30 s after SIGTERM";
    EXPECT_LE(clock.elapsed(), exitBudgetMs);
    // A process killed by the signal itself would count as a crash exit; this shows that the
    // program handled SIGTERM and returned.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    next.setProcessChannelMode(QProcess::ForwardedChannels);
    next.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    ASSERT_TRUE(next.waitForStarted());
    EXPECT_TRUE(waitUntil([] { return hasTrayIcon(); }, 15000))
        << "the next launch showed no tray icon";
    EXPECT_EQ(next.state(), QProcess::Running) << "the next launch was refused";
    // The icon alone does not tell who holds the name; the owner must be the process started here.
    EXPECT_EQ(busOwnerPid(), next.processId());
}

TEST_F(QuitWhileATransferTrickles, ARelaunchHandsOverToTheNewInstanceInTime) {
    // Kept now because QProcess reports 0 once the process has finished.
    const qint64 old = program.processId();
    ASSERT_EQ(busOwnerPid(), old);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QStringLiteral("/"), busName, QStringLiteral("relaunch"))));
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running 30 s after the relaunch";
    EXPECT_LE(clock.elapsed(), exitBudgetMs);

    qint64 successor = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            successor = busOwnerPid();
            return successor != 0 && successor != old;
        },
        15000))
        << "no new instance took over";
    // The guard also protects the test run: kill with pid 0 would signal the test's own process
    // group. The successor is not a child of the test, so TearDown cannot end it and it has to be
    // ended here.
    if (successor != 0 && successor != old) {
        EXPECT_TRUE(waitUntil([] { return hasTrayIcon(); }, 15000));
        ::kill(pid_t(successor), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return processEnded(successor); }, 15000))
            << "the new instance did not end on SIGTERM";
    }
}

} // namespace
