// Bursts of commands from another program, for real over a private session
// bus: a selectMic with a stop right behind it, what comes while selectMic
// waits for the device list, and a storm of thousands.
#include "AppStateTestAccess.h"
#include "CommandBusTestSupport.h"
#include "app/WindowController.h"
#include "data/SessionStore.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>

#include <iterator>
#include <random>

namespace {

QDBusMessage commandSignal(const QString& name) {
    return QDBusMessage::createSignal(QStringLiteral("/"),
                                      QString::fromLatin1(CommandReceiver::interfaceName), name);
}

// The state the session was left in: nothing starts, and the captures of
// what ran stop (system audio stops on a worker of its own).
void expectNothingRecording(AppState& state, FakeCaptures& captures) {
    EXPECT_EQ(state.session()->phase(), AppState::Phase::Idle);
    EXPECT_FALSE(state.workers().startInProgress);
    EXPECT_TRUE(waitUntil([&] {
        return captures.ledger->microphoneRunning == 0 && captures.ledger->systemRunning == 0;
    })) << "microphones "
        << captures.ledger->microphoneRunning.load() << ", system "
        << captures.ledger->systemRunning.load();
}

// A selectMic with a stop right behind it, sent back to back on one
// connection as a script sends them, from idle, after a start and while a
// session records: the stop is the last word, so nothing records, and the
// microphone chosen is the source all the same. Each burst is sent a few
// times, as it meets the program at different moments of its work.
TEST_F(CommandBusTest, AStopRightAfterSelectMicLeavesNothingRecording) {
    AppState& state = makeWithMicrophones();
    struct Case {
        const char* name;
        bool recording; // a session records on system audio first
        QStringList burst;
    };
    const Case cases[] = {
        {"selectMic, stop from idle", false, {"selectMic", "stop"}},
        {"start, selectMic, stop", false, {"start", "selectMic", "stop"}},
        {"selectMic, stop while recording", true, {"selectMic", "stop"}},
    };
    QDBusConnection burst =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("burst"));
    ASSERT_TRUE(burst.isConnected());
    for (const Case& c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(startOver(state, AudioSource::system(), c.recording));
            for (const QString& name : c.burst) {
                QDBusMessage message = commandSignal(name);
                if (name == QLatin1StringView("selectMic")) {
                    message << usb.uid;
                }
                ASSERT_TRUE(burst.send(message));
            }
            // Where the burst leaves the program. A selectMic carried out
            // before its stop arrived may have begun a session meanwhile:
            // the stop ends it.
            const auto stoppedOnTheMicrophone = [&] {
                return state.session()->source() == AudioSource::microphone(usb.uid) &&
                       state.session()->phase() == AppState::Phase::Idle &&
                       !state.workers().startInProgress &&
                       harness.captures->ledger->microphoneRunning == 0 &&
                       harness.captures->ledger->systemRunning == 0;
            };
            EXPECT_TRUE(waitUntil(stoppedOnTheMicrophone));
            // And nothing begins after it.
            send(QStringLiteral("selectLang"), {QStringLiteral("string:zh")});
            expectNothingRecording(state, *harness.captures);
            EXPECT_TRUE(state.session()->source() == AudioSource::microphone(usb.uid));
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("burst"));
}

// What comes while selectMic still waits for the device list (a slow sound
// server) has the last word: a stop keeps its start from happening, the
// microphone is chosen all the same; a second selectMic decides the
// microphone, and one session starts, on it.
TEST_F(CommandBusTest, WhatComesWhileSelectMicListsTheDevicesHasTheLastWord) {
    AppState& state = makeWithMicrophones();
    struct Case {
        const char* name;
        bool recording;
        QString then;
        QStringList argument;
        AudioInputDevice chosen;
        bool recordsAfter;
    };
    const Case cases[] = {
        {"a stop", false, QStringLiteral("stop"), {}, usb, false},
        {"a stop while recording", true, QStringLiteral("stop"), {}, usb, false},
        {"a second selectMic",
         false,
         QStringLiteral("selectMic"),
         {QStringLiteral("string:built-in")},
         builtIn,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startOver(state, AudioSource::system(), c.recording));
        const int microphonesMade = harness.captures->microphoneMade;
        TestGate& listing = harness.captures->ledger->listing;
        listing.close();
        send(QStringLiteral("selectMic"), {QStringLiteral("string:usb-mic")});
        ASSERT_TRUE(waitUntil([&] { return listing.waiting() == 1; }));
        send(c.then, c.argument);
        const int listings = c.then == QLatin1StringView("selectMic") ? 2 : 1;
        ASSERT_TRUE(waitUntil([&] { return listing.waiting() == listings; }));
        if (c.then == QLatin1StringView("stop")) {
            EXPECT_EQ(state.session()->phase(), AppState::Phase::Idle);
        }
        listing.open();

        const AudioSource expected = AudioSource::microphone(c.chosen.uid);
        ASSERT_TRUE(waitUntil([&] {
            return state.session()->source() == expected &&
                   (!c.recordsAfter || (state.session()->phase() == AppState::Phase::Running &&
                                        harness.captures->ledger->microphoneRunning == 1));
        })) << state.session()->phaseMessage().toStdString();
        send(QStringLiteral("selectLang"), {QStringLiteral("string:zh")});
        if (c.recordsAfter) {
            EXPECT_EQ(state.session()->phase(), AppState::Phase::Running);
            EXPECT_EQ(harness.captures->microphoneMade, microphonesMade + 1);
            EXPECT_EQ(harness.captures->lastMicrophone->startedOn, c.chosen.id);
        } else {
            expectNothingRecording(state, *harness.captures);
            EXPECT_EQ(harness.captures->microphoneMade, microphonesMade);
        }
    }
}

// The object path of the storm's last command alone: the program obeys
// commands from any path.
const QString stormEnd = QStringLiteral("/storm/end");

// A storm from another program: 2,000 pins; 1,000 commands drawn at random
// from pin, selectLang, selectMic, start and stop, the last start or stop
// being `lastSession`; then, unless `light`, selectLang commands that each
// carry a megabyte; and last a selectLang for English, from `stormEnd`.
// The pins come to an even number, so they leave the panel as it was.
void sendStorm(QDBusConnection& storm, const QString& lastSession, bool light) {
    int pins = 0;
    for (int i = 0; i < 2000; ++i) {
        storm.send(commandSignal(QStringLiteral("pin")));
        ++pins;
    }
    const QString names[] = {QStringLiteral("pin"), QStringLiteral("selectLang"),
                             QStringLiteral("selectMic"), QStringLiteral("start"),
                             QStringLiteral("stop")};
    const QString languages[] = {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("auto"),
                                 QStringLiteral("fr")};
    std::mt19937 random(20261218);
    for (int i = 0; i < 1000; ++i) {
        const QString& name = names[random() % std::size(names)];
        QDBusMessage message = commandSignal(name);
        if (name == QLatin1StringView("selectLang")) {
            message << languages[random() % std::size(languages)];
        } else if (name == QLatin1StringView("selectMic")) {
            message << QStringLiteral("usb-mic");
        } else if (name == QLatin1StringView("pin")) {
            ++pins;
        }
        storm.send(message);
    }
    storm.send(commandSignal(lastSession));
    if (pins % 2 == 1) {
        storm.send(commandSignal(QStringLiteral("pin")));
    }
    // The bus has passed all of them on once it answers a call made after
    // them on the same connection.
    (void)storm.interface()->registeredServiceNames();
    if (!light) {
        const QString megabyte(1024 * 1024, QLatin1Char('x'));
        for (int i = 0; i < 100; ++i) {
            storm.send(commandSignal(QStringLiteral("selectLang")) << megabyte);
        }
    }
    storm.send(QDBusMessage::createSignal(stormEnd,
                                          QString::fromLatin1(CommandReceiver::interfaceName),
                                          QStringLiteral("selectLang"))
               << QStringLiteral("en"));
}

// The storm sent while this thread is busy, the whole of it reaching the
// program meanwhile (as a program toggling its window 2,000 times did: with
// the megabytes, more than the connection's 63 MB of messages). The pins
// fold to what they leave, the languages to the last, and the starts, stops
// and microphone choices to the last of them, on the microphone chosen:
// ending with a stop, no session begins, nothing is recorded and nothing
// archived, and the microphone is the source; ending with a start, one
// session begins, on the microphone. The inbox is worked through, the bus
// is still heard, and a start and a stop sent after the storm are carried
// out at once.
TEST_F(CommandBusTest, AStormOfCommandsFoldsAndLeavesStartAndStopAnswering) {
    struct Case {
        const char* name;
        const char* lastSession;
        bool light;
        AppState::Phase after;
        int sessionsBegun;
    };
    const Case cases[] = {
        {"ending with a stop, megabytes", "stop", false, AppState::Phase::Idle, 0},
        {"ending with a start", "start", true, AppState::Phase::Running, 1},
    };
    // Qt lets a new bus connection hand on what it receives once the event
    // loop has turned after its making: until a command is heard, a busy
    // main thread would keep the storm from the program.
    send(QStringLiteral("selectLang"), {QStringLiteral("string:auto")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.recognizers = std::make_shared<FakeRecognizers>();
        harness.captures = std::make_shared<FakeCaptures>();
        harness.captures->devices = {builtIn, usb};
        AppState& state = harness.make();
        receiver = state.makeCommandReceiver();
        ASSERT_TRUE(receiver->listen());
        state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
        state.session()->assignLanguage(AppState::AudioLanguage::Auto, AppStateTestAccess::key());
        stopCounting();
        QSignalSpy windowChanges(state.windows(), &WindowController::windowModeChanged);
        QDBusConnection storm =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("storm"));
        ASSERT_TRUE(storm.isConnected());
        auto* last = new DeliveryWatch(QStringLiteral("selectLang"), stormEnd);
        ASSERT_TRUE(last->subscribed());
        sendStorm(storm, QString::fromLatin1(c.lastSession), c.light);
        // Busy until the whole storm has reached the program.
        const bool delivered = last->waitForDelivery(180000);
        DeliveryWatch::release(last);
        ASSERT_TRUE(delivered) << "the storm never reached the program";
        ASSERT_TRUE(waitUntil(
            [&] { return state.session()->language() == AppState::AudioLanguage::En; }, 30000))
            << "the storm never got through";
        EXPECT_FALSE(receiver->hasWaitingCommands());
        EXPECT_EQ(state.windows()->windowMode(), AppState::WindowMode::Popover);
        EXPECT_LE(windowChanges.size(), 2) << "the pins were not folded";

        // The microphone chosen is the source once its device list is in,
        // and whatever the storm began has begun by then.
        ASSERT_TRUE(waitUntil(
            [&] { return state.session()->source() == AudioSource::microphone(usb.uid); }));
        ASSERT_TRUE(waitUntil([&] {
            return state.session()->phase() == c.after &&
                   harness.captures->ledger->microphoneRunning == c.sessionsBegun;
        })) << "phase "
            << int(state.session()->phase());
        EXPECT_EQ(harness.recognizers->remoteCalls.load(), c.sessionsBegun);
        EXPECT_EQ(harness.captures->microphoneMade, c.sessionsBegun);
        EXPECT_EQ(harness.captures->systemMade, 0);
        EXPECT_EQ(harness.captures->ledger->systemRunning.load(), 0);
        EXPECT_TRUE(state.session()->transcript().isEmpty());
        SessionStore::waitForDraftWrites();
        EXPECT_TRUE(SessionStore::loadAll().isEmpty()) << "a session was archived";

        for (const char* name : {"stop", "start", "stop"}) {
            SCOPED_TRACE(name);
            const AppState::Phase wanted =
                qstrcmp(name, "start") == 0 ? AppState::Phase::Running : AppState::Phase::Idle;
            ASSERT_EQ(
                QProcess::execute(QStringLiteral("dbus-send"),
                                  {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                   QStringLiteral("/"),
                                   QStringLiteral("com.oskel.quillmere.") + QLatin1String(name)}),
                0);
            EXPECT_TRUE(waitUntil([&] { return state.session()->phase() == wanted; }, 5000))
                << "not answered after the storm; phase " << int(state.session()->phase());
        }
        EXPECT_EQ(harness.captures->microphoneMade, c.sessionsBegun + 1);
        EXPECT_FALSE(receiver->hasWaitingCommands());
        receiver.reset();
        harness.destroy();
        QDBusConnection::disconnectFromBus(QStringLiteral("storm"));
    }
}

} // namespace
