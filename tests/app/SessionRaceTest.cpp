// Stops and stream ends that arrive while a start or a recovery waits, driven
// one step at a time: the permission prompt, the engine load, the system
// capture's start and the device list are held at gates.
#include "AppStateTestAccess.h"
#include "SessionTestSupport.h"
#include "audio/TranscriptionPipeline.h"
#include "support/QtPrinters.h"

namespace {

using Phase = AppState::Phase;

const AudioSource combined = AudioSource::systemAndMic(QStringLiteral("usb-mic"));

class SessionRaceTest : public SessionTest {
protected:
    // The session's workers and the captures still writing, all gone.
    void expectNothingRecords() {
        AppState& s = state();
        EXPECT_EQ(s.session()->phase(), Phase::Idle);
        EXPECT_EQ(s.audioCapture()->system(), nullptr);
        EXPECT_EQ(s.audioCapture()->microphone(), nullptr);
        EXPECT_EQ(s.workers().pipeline.get(), nullptr);
        EXPECT_EQ(s.workers().micPipeline.get(), nullptr);
        EXPECT_EQ(s.workers().explainer.get(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return ledger().systemRunning == 0; }));
        EXPECT_EQ(ledger().microphoneRunning, 0);
    }
};

TEST_F(SessionRaceTest, AStopDuringTheMicrophonePromptEndsTheStartAndASecondStartIsRefused) {
    AppState& s = make();
    harness.permissions->microphone = SystemPermissions::MicrophoneStatus::NotDetermined;
    s.session()->assignSource(combined, AppStateTestAccess::key());
    QFuture<void> first = s.start();
    ASSERT_EQ(harness.permissions->pendingMicrophone.size(), 1u);

    QFuture<void> second = s.start();
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(harness.permissions->pendingMicrophone.size(), 1u) << "one prompt, one start";

    s.stop();
    // Taken out of the fake as the system takes a prompt's answer: kept, it would
    // hold the start that is waiting for it.
    std::exchange(harness.permissions->pendingMicrophone, {}).front()(true);
    ASSERT_TRUE(waitFor(first));
    settle(50);
    expectNothingRecords();
    EXPECT_EQ(harness.recognizers->remoteCalls, 0);
    EXPECT_EQ(harness.captures->systemMade, 0);
}

TEST_F(SessionRaceTest, AStopDuringTheEngineLoadRecordsNothingAndKeepsTheEngineForTheNextStart) {
    // With no files to look for, the offline model counts as installed.
    AppState& s = make([](AppEnvironment& env) {
        env.modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    });
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    harness.recognizers->localLoad.close();
    QFuture<void> started = s.start();
    ASSERT_TRUE(waitUntil([&] { return harness.recognizers->localCalls == 1; }));
    EXPECT_EQ(s.session()->phase(), Phase::Starting);
    EXPECT_TRUE(s.start().isFinished()) << "a start while starting does nothing";

    s.stop();
    harness.recognizers->localLoad.open();
    ASSERT_TRUE(waitFor(started));
    settle(50);
    expectNothingRecords();
    EXPECT_EQ(harness.captures->systemMade, 0);
    EXPECT_FALSE(sessionLog().contains(QStringLiteral("capture started")));

    const auto loaded = s.workers().localEngine;
    ASSERT_NE(loaded, nullptr) << "the model took its time to load; it stays loaded";
    startSession(AudioSource::system());
    EXPECT_EQ(s.workers().engine, loaded);
    EXPECT_EQ(harness.recognizers->localCalls, 1);
}

// The model is hundreds of megabytes: a start after a stop that came during
// its load waits for that load instead of loading a second copy beside it.
TEST_F(SessionRaceTest, AStartAfterAStopDuringTheEngineLoadWaitsForThatLoad) {
    AppState& s = make([](AppEnvironment& env) {
        env.modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    });
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    s.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    harness.recognizers->localLoad.close();
    QFuture<void> first = s.start();
    ASSERT_TRUE(waitUntil([&] { return harness.recognizers->localLoad.waiting() == 1; }));
    s.stop();

    QFuture<void> second = s.start();
    settle(100);
    EXPECT_EQ(harness.recognizers->localCalls, 1);
    EXPECT_EQ(harness.recognizers->localLoad.waiting(), 1);
    EXPECT_EQ(s.session()->phase(), Phase::Starting);

    harness.recognizers->localLoad.open();
    ASSERT_TRUE(waitFor(second));
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(s.session()->phase(), Phase::Running);
    ASSERT_NE(s.workers().localEngine, nullptr);
    EXPECT_EQ(s.workers().engine, s.workers().localEngine);
    EXPECT_EQ(harness.recognizers->localCalls, 1);
    s.stop();
}

// The state goes (at exit, or at the end of a test) while a start waits for
// the offline engine: that start is dropped with the state, and the load
// that ends afterwards reaches nothing.
TEST_F(SessionRaceTest, AStateThatGoesAwayDuringTheEngineLoadDropsTheWaitingStart) {
    AppState& s = make([](AppEnvironment& env) {
        env.modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    });
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    s.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    harness.recognizers->localLoad.close();
    QFuture<void> started = s.start();
    ASSERT_TRUE(waitUntil([&] { return harness.recognizers->localLoad.waiting() == 1; }));

    harness.destroy();
    harness.recognizers->localLoad.open();
    ASSERT_TRUE(waitFor(started));
    settle(50);
    EXPECT_EQ(harness.captures->systemMade, 0);
}

TEST_F(SessionRaceTest, AStopDuringTheSystemCaptureStartStopsThatCapture) {
    AppState& s = make();
    ledger().systemStart.close();
    QFuture<void> started = s.start();
    ASSERT_TRUE(waitUntil([&] { return ledger().systemStart.waiting() == 1; }));

    s.stop();
    ledger().systemStart.open();
    ASSERT_TRUE(waitFor(started));
    expectNothingRecords();
    EXPECT_TRUE(waitUntil([&] { return ledger().systemDropped == 1; }));
}

// The state goes at exit, or in a test, with a capture under way: the
// capture worker still holds it, and a real stop waits for the sound server.
TEST_F(SessionRaceTest,
       AStateThatGoesAwayDuringTheSystemCaptureStartHasThatCaptureStoppedOnItsWorker) {
    AppState& s = make();
    ledger().systemStart.close();
    (void)s.start();
    ASSERT_TRUE(waitUntil([&] { return ledger().systemStart.waiting() == 1; }));

    harness.destroy();
    EXPECT_FALSE(ledger().systemRing.expired()) << "the capture under way keeps its ring";
    ledger().systemStart.open();
    ASSERT_TRUE(waitUntil([&] { return ledger().systemDropped == 1; }));
    EXPECT_EQ(ledger().systemRunning, 0);
    EXPECT_EQ(ledger().systemStops, 1) << "dropped without a stop";
    EXPECT_EQ(ledger().systemStopsOnMainThread, 0);
    EXPECT_TRUE(waitUntil([&] { return ledger().systemRing.expired(); }));
}

TEST_F(SessionRaceTest, AStateThatGoesAwayWhileRecordingHasItsSystemCaptureStoppedOnItsWorker) {
    make();
    startSession(combined);
    harness.destroy();
    ASSERT_TRUE(waitUntil([&] { return ledger().systemDropped == 1; }));
    EXPECT_EQ(ledger().systemRunning, 0);
    EXPECT_EQ(ledger().systemStops, 1) << "dropped without a stop";
    EXPECT_EQ(ledger().systemStopsOnMainThread, 0);
    EXPECT_EQ(ledger().microphoneRunning, 0);
    EXPECT_TRUE(waitUntil([&] { return ledger().systemRing.expired(); }));
}

TEST_F(SessionRaceTest, AStartRightAfterAStopWaitsForTheOldCaptureToLetGo) {
    AppState& s = make();
    ledger().systemStart.close();
    QFuture<void> first = s.start();
    ASSERT_TRUE(waitUntil([&] { return ledger().systemStart.waiting() == 1; }));

    // Changing the source stops the start and posts a new one, which queues
    // its capture behind the old one.
    s.setSource(combined);
    ASSERT_TRUE(waitUntil([&] { return harness.captures->systemMade == 2; }));
    ledger().systemStart.open();
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitUntil([&] { return s.session()->phase() == Phase::Running; }));

    EXPECT_EQ(ledger().systemRunning, 1);
    EXPECT_EQ(ledger().mostSystemRunning, 1) << "two streams wrote into the ring at once";
    EXPECT_EQ(ledger().microphoneRunning, 1);
    s.stop();
}

// A burst of starts and stops while one capture start holds the lane: each
// start queues its capture behind it and is stopped before its turn. Those
// are dropped unstarted, so that a start after the burst does not wait for
// each of them to reach the sound server and be stopped again.
TEST_F(SessionRaceTest, StartsStoppedBeforeTheirCaptureHadItsTurnStartNoCapture) {
    AppState& s = make();
    ledger().systemStart.close();
    std::vector<QFuture<void>> starts{s.start()};
    ASSERT_TRUE(waitUntil([&] { return ledger().systemStart.waiting() == 1; }));
    for (int made = 2; made <= 6; ++made) {
        s.stop();
        starts.push_back(s.start());
        ASSERT_TRUE(waitUntil([&] { return harness.captures->systemMade == made; }));
    }
    s.stop();
    ledger().systemStart.open();
    for (const QFuture<void>& start : starts) {
        ASSERT_TRUE(waitFor(start));
    }
    ASSERT_TRUE(waitUntil([&] { return ledger().systemDropped == 6; }));
    EXPECT_EQ(ledger().systemStops, 1) << "only the capture that was starting ran, and stopped";
    expectNothingRecords();
}

TEST_F(SessionRaceTest, AStopWhileTheMicrophoneIsLookedUpReleasesTheSystemCapture) {
    AppState& s = make();
    ledger().listing.close();
    s.session()->assignSource(combined, AppStateTestAccess::key());
    QFuture<void> started = s.start();
    ASSERT_TRUE(waitUntil([&] { return ledger().listing.waiting() == 1; }));
    ASSERT_NE(s.audioCapture()->system(), nullptr);

    s.stop();
    ledger().listing.open();
    ASSERT_TRUE(waitFor(started));
    settle(50);
    expectNothingRecords();
    EXPECT_EQ(harness.captures->microphoneMade, 0);
}

TEST_F(SessionRaceTest, BothSidesEndingAtOnceLeadToOneRecoveryOnTheSameWorkers) {
    AppState& s = make();
    startSession(combined);
    TranscriptionPipeline* const pipeline = s.workers().pipeline.get();
    TranscriptionPipeline* const micPipeline = s.workers().micPipeline.get();
    TermExplainer* const explainer = s.workers().explainer.get();

    harness.captures->lastSystem->onStopped();
    harness.captures->lastMicrophone->onStopped();
    ASSERT_TRUE(waitUntil([&] {
        return s.audioCapture()->system() == nullptr && s.audioCapture()->microphone() == nullptr;
    }));
    EXPECT_TRUE(waitUntil([&] { return ledger().systemRunning == 0; }))
        << "the old system stream is stopped, not only dropped";
    EXPECT_EQ(s.session()->phase(), Phase::Running);

    ASSERT_TRUE(waitUntil(
        [&] {
            return s.audioCapture()->system() != nullptr &&
                   s.audioCapture()->microphone() != nullptr;
        },
        4000));
    settle(2500);
    EXPECT_EQ(harness.captures->systemMade, 2);
    EXPECT_EQ(harness.captures->microphoneMade, 2);
    EXPECT_EQ(ledger().systemRunning, 1);
    EXPECT_EQ(ledger().mostSystemRunning, 1);
    EXPECT_EQ(ledger().microphoneRunning, 1);
    EXPECT_EQ(s.session()->phase(), Phase::Running);
    EXPECT_EQ(s.workers().pipeline.get(), pipeline);
    EXPECT_EQ(s.workers().micPipeline.get(), micPipeline);
    EXPECT_EQ(s.workers().explainer.get(), explainer);
    s.stop();
}

TEST_F(SessionRaceTest, AStopInsideTheWaitEndsTheRecovery) {
    AppState& s = make();
    startSession(AudioSource::system());
    QFuture<void> recovery = s.audioCapture()->handleStopped();
    s.stop();
    ASSERT_TRUE(waitFor(recovery, 4000));
    settle(100);
    EXPECT_EQ(harness.captures->systemMade, 1);
    expectNothingRecords();
}

TEST_F(SessionRaceTest, AStopAndANewStartInsideTheWaitLeaveOnlyTheNewCapture) {
    AppState& s = make();
    startSession(AudioSource::system());
    QFuture<void> recovery = s.audioCapture()->handleStopped();
    s.stop();
    // Half a second into the first wait, so that the two waits end apart.
    settle(500);
    startSession(AudioSource::system());
    // The new session's stream ends too: its recovery is the one that counts.
    QFuture<void> second = s.audioCapture()->handleStopped();
    ASSERT_TRUE(waitFor(recovery, 4000));
    EXPECT_EQ(s.audioCapture()->system(), nullptr) << "the old recovery restarted nothing";
    EXPECT_EQ(harness.captures->systemMade, 2);
    ASSERT_TRUE(waitFor(second, 4000));
    EXPECT_NE(s.audioCapture()->system(), nullptr);
    EXPECT_EQ(harness.captures->systemMade, 3);
    EXPECT_EQ(ledger().systemRunning, 1);
    EXPECT_EQ(ledger().mostSystemRunning, 1);
    s.stop();
}

TEST_F(SessionRaceTest, ARecoveryThatCannotRebuildFailsWithTheReasonAndLeavesNoCapture) {
    AppState& s = make();
    startSession(combined);
    harness.captures->devices.clear();
    ASSERT_TRUE(waitFor(s.audioCapture()->handleStopped(), 4000));
    EXPECT_EQ(s.session()->phase(), Phase::Failed);
    EXPECT_EQ(s.session()->phaseMessage(), QStringLiteral("音频捕获中断：所选麦克风设备已断开，请重新选择。"));
    EXPECT_EQ(s.audioCapture()->system(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return ledger().systemRunning == 0; }));

    // A stream end reported after the failure is no interruption.
    EXPECT_TRUE(s.audioCapture()->handleStopped().isFinished());

    // Starting again replaces what the failed session kept.
    harness.captures->devices = {usbMic};
    startAndWait();
    EXPECT_EQ(s.session()->phase(), Phase::Running);
    EXPECT_EQ(ledger().systemRunning, 1);
    s.stop();
}

TEST_F(SessionRaceTest, AStreamEndDuringTheStartIsNoInterruption) {
    AppState& s = make();
    ledger().systemStart.close();
    QFuture<void> started = s.start();
    ASSERT_TRUE(waitUntil([&] { return ledger().systemStart.waiting() == 1; }));
    EXPECT_TRUE(s.audioCapture()->handleStopped().isFinished());
    ledger().systemStart.open();
    ASSERT_TRUE(waitFor(started));
    EXPECT_EQ(s.session()->phase(), Phase::Running);
    EXPECT_NE(s.audioCapture()->system(), nullptr);
    s.stop();
}

} // namespace
