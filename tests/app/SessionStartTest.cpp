// Starting and stopping a session on fake captures and engines: the engine,
// the captures per source, the stop's order and the small operations around
// a session.
#include "AppStateTestAccess.h"
#include "SessionTestSupport.h"
#include "app/LiveCorrection.h"
#include "app/LiveIntake.h"
#include "app/MainThreadPost.h"
#include "support/QtPrinters.h"

#include "audio/TranscriptionPipeline.h"
#include "llm/TermExplainer.h"
#include "platform/HeapTrim.h"

#include <QDir>

namespace {

using Phase = AppState::Phase;

// The uid is that of usbMic in the fake device list. A start looks the uid up there and opens the
// device by its id, which is why the tests compare startedOn with an id.
const AudioSource combined = AudioSource::systemAndMic(QStringLiteral("usb-mic"));
const AudioSource microphone = AudioSource::microphone(QStringLiteral("usb-mic"));

// Runs a session per kind of source and checks that a capture and its pipeline exist together or
// not at all. The combined source has both pairs, the other two have one each.
TEST_F(SessionTest, EachSourceGetsItsCapturesAndPipelines) {
    struct Row {
        AudioSource source;
        bool system;
        bool mic;
    };
    for (const Row& row : {Row{AudioSource::system(), true, false}, Row{microphone, false, true},
                           Row{combined, true, true}}) {
        AppState& s = make();
        startSession(row.source);
        EXPECT_EQ(s.audioCapture()->system() != nullptr, row.system);
        EXPECT_EQ(s.workers().pipeline.get() != nullptr, row.system);
        EXPECT_EQ(s.audioCapture()->microphone() != nullptr, row.mic);
        EXPECT_EQ(s.workers().micPipeline.get() != nullptr, row.mic);
        if (row.mic) {
            EXPECT_EQ(harness.captures->lastMicrophone->startedOn, usbMic.id);
            // Beside system audio, the microphone's sound reaches its ring
            // through the echo filter; on its own, directly.
            const std::shared_ptr<PCMRingBuffer> written = harness.captures->lastMicrophone->ring();
            const std::shared_ptr<PCMRingBuffer> read = s.workers().micRing;
            EXPECT_EQ(written == read, !row.system);
            // The count is a running total, so exactly 1600 means that no sample was lost or
            // passed on twice. It is polled because the way through the echo filter need not
            // deliver at once.
            written->write(std::vector<float>(1600, 0.25f));
            EXPECT_TRUE(waitUntil([&] { return read->totalWritten() == 1600; }));
        }
        EXPECT_NE(s.workers().explainer.get(), nullptr);
        ASSERT_NE(s.retro()->idleTimer(), nullptr);
        EXPECT_TRUE(s.retro()->idleTimer()->isActive());
        // In milliseconds: the timer fires after 30 seconds.
        EXPECT_EQ(s.retro()->idleTimer()->interval(), 30000);
        EXPECT_TRUE(sessionLog().contains(QStringLiteral("capture started (")));
        s.stop();
        // The system capture ends on its worker after stop() has returned. Waiting here keeps it
        // from running on into the next row.
        ASSERT_TRUE(waitUntil([&] { return ledger().systemRunning == 0; }));
    }
}

// The chosen language is handed to the engine at the start: Zh arrives as "zh", while Auto arrives
// as no forced language at all, not as an empty or special code.
TEST_F(SessionTest, TheEngineGetsTheLanguageAndANewRemoteEngineComesWithEveryStart) {
    AppState& s = make();
    // The assign functions take a key, which AppStateTestAccess supplies to tests, so a test can
    // set the state directly without going through the user's actions.
    s.session()->assignLanguage(AppState::AudioLanguage::Zh, AppStateTestAccess::key());
    startSession(AudioSource::system());
    auto first = std::dynamic_pointer_cast<FakeEngine>(s.workers().engine);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->forcedLanguage(), QStringLiteral("zh"));
    s.stop();
    EXPECT_EQ(s.workers().engine, first) << "a stop keeps the engine";

    s.session()->assignLanguage(AppState::AudioLanguage::Auto, AppStateTestAccess::key());
    startSession(AudioSource::system());
    auto second = std::dynamic_pointer_cast<FakeEngine>(s.workers().engine);
    // The test still holds first, so its address cannot be reused and different pointers do mean
    // different engines.
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->forcedLanguage().has_value());
    EXPECT_EQ(harness.recognizers->remoteCalls, 2);
}

// A local engine outlives the session in localEngine, so a second start takes it from there. The
// remote engine, by contrast, is made for every start.
TEST_F(SessionTest, TheOfflineEngineIsLoadedOnceAndReused) {
    AppState& s = make([](AppEnvironment& env) {
        // Replaces the list of files that make up the model with two of one byte each, so the test
        // can put a complete model on disk itself.
        env.modelFiles = std::vector<LocalASRModelManager::ModelFile>{
            {.name = QStringLiteral("tokens.txt"), .size = 1},
            {.name = QStringLiteral("model.int8.onnx"), .size = 1}};
    });
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    const QDir folder(LocalASRModelManager::downloadedModelDirectory());
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (const char* name : {"tokens.txt", "model.int8.onnx"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte, to match the size given in the list above. The file is closed at the end of
        // each round, so the data is on disk before the session starts.
        file.write("x");
    }

    startSession(AudioSource::system());
    const auto loaded = s.workers().localEngine;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(s.workers().engine, loaded);
    s.stop();
    startSession(AudioSource::system());
    EXPECT_EQ(s.workers().engine, loaded);
    // Two starts, one load.
    EXPECT_EQ(harness.recognizers->localCalls, 1);
}

// Each row breaks one part of the start and expects the same end: phase Failed with the part's own
// message, and no capture, pipeline, explainer or timer left behind.
TEST_F(SessionTest, AFailedEngineOrCaptureFailsTheStartAndLeavesNoWorker) {
    struct Row {
        const char* name;
        std::function<void(AppHarness&)> setUp;
        QString message;
        bool engineKept;
    };
    const Row rows[] = {
        {"remote engine",
         [](AppHarness& t) {
             t.recognizers->nextRemote =
                 std::unexpected(QStringLiteral("语音识别接口地址无效：ftp://x"));
         },
         QStringLiteral("语音识别接口地址无效：ftp://x"), false},
        {"system capture",
         [](AppHarness& t) { t.captures->systemStartError = QStringLiteral("找不到默认输出设备"); },
         QStringLiteral("找不到默认输出设备"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AppState& s = make();
        row.setUp(harness);
        startAndWait();
        EXPECT_EQ(s.session()->phase(), Phase::Failed);
        EXPECT_EQ(s.session()->phaseMessage(), row.message);
        EXPECT_TRUE(sessionLog().contains(QStringLiteral("start failed: ") + row.message));
        // The capture starts only after the engine is in place, so a failed capture leaves the
        // engine there, while a failed engine leaves none.
        EXPECT_EQ(s.workers().engine != nullptr, row.engineKept);
        EXPECT_EQ(s.audioCapture()->system(), nullptr);
        EXPECT_EQ(s.workers().pipeline.get(), nullptr);
        EXPECT_EQ(s.workers().explainer.get(), nullptr);
        EXPECT_EQ(s.retro()->idleTimer(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return ledger().systemRunning == 0; }));
        // The prepared errors sit in the shared fakes, not in the state. Left in place, the first
        // row's engine error would hide the capture error of the second.
        harness.recognizers->nextRemote.reset();
        harness.captures->systemStartError.reset();
    }
}

// In a combined start the system capture is already running when the microphone fails. The start
// then has to take it down again and not go on with half of the source. The two rows fail at
// different points: the device is missing from the list, or it is listed but does not open.
TEST_F(SessionTest, ACombinedStartWhoseMicrophoneFailsStopsTheSystemCapture) {
    struct Row {
        const char* name;
        std::function<void(FakeCaptures&)> setUp;
        QString message;
    };
    const Row rows[] = {
        {"unplugged", [](FakeCaptures& c) { c.devices.clear(); },
         QStringLiteral("所选麦克风设备已断开，请重新选择。")},
        {"does not open",
         [](FakeCaptures& c) { c.microphoneStartError = QStringLiteral("无法打开输入设备（错误 5）"); },
         QStringLiteral("无法打开输入设备（错误 5）")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AppState& s = make();
        row.setUp(*harness.captures);
        s.session()->assignSource(combined, AppStateTestAccess::key());
        startAndWait();
        EXPECT_EQ(s.session()->phase(), Phase::Failed);
        EXPECT_EQ(s.session()->phaseMessage(), row.message);
        EXPECT_EQ(s.audioCapture()->system(), nullptr);
        EXPECT_EQ(s.audioCapture()->microphone(), nullptr);
        // Stopped before the failure was reported.
        EXPECT_EQ(ledger().systemRunning, 0);
        // Shows that the system capture did run for a while. Without this line, the zero above
        // would also pass if it had never been started.
        EXPECT_EQ(ledger().mostSystemRunning, 1);
        EXPECT_EQ(ledger().microphoneRunning, 0);
        EXPECT_EQ(s.workers().pipeline.get(), nullptr);
        // Puts the device and the working microphone back for the next row, which needs the lookup
        // to succeed before the open can fail.
        harness.captures->devices = {usbMic};
        harness.captures->microphoneStartError.reset();
    }
}

// Whether a start continues a session or begins a new one depends on the transcript: with lines in
// it the old date stays, without any the current time is taken.
TEST_F(SessionTest, ARestartKeepsTheSessionsStartDateAndAnEmptySessionTakesANewOne) {
    AppState& s = make();
    startSession(AudioSource::system());
    const QDateTime first = harness.now;
    EXPECT_EQ(s.session()->currentSessionStartDate(), first);
    s.stop();

    s.session()->transcript().append(TranscriptLine{.text = QStringLiteral("一句话"), .date = first});
    // The clock moves on before each later start, so a kept date and a newly taken one cannot be
    // equal by chance.
    harness.advance(60);
    startSession(AudioSource::system());
    EXPECT_EQ(s.session()->currentSessionStartDate(), first);
    s.stop();

    s.session()->transcript().setLines({});
    harness.advance(60);
    startSession(AudioSource::system());
    EXPECT_EQ(s.session()->currentSessionStartDate(), harness.now);
}

// Fills everything a stop has to clear, then looks at the state from inside the phase change. That
// is the moment when listeners first learn of the idle phase, so what they may rely on must be
// done by then.
TEST_F(SessionTest, StopTakesTheSessionDownInOrderAndSavesTheDraftLast) {
    AppState& s = make();
    startSession(combined);
    s.session()->transcript().append(TranscriptLine{.text = QStringLiteral("还在纠正"), .pendingCorrection = true,
                                         .date = harness.now});
    s.session()->transcript().append(TranscriptLine{.text = QStringLiteral("已完成"), .date = harness.now});
    s.live()->assignPeerInterim(QStringLiteral("对方说"), AppStateTestAccess::key());
    s.live()->assignSelfInterim(QStringLiteral("我说"), AppStateTestAccess::key());
    s.live()->assignInterimText(QStringLiteral("[对方] 对方说"), AppStateTestAccess::key());
    s.session()->assignDraftDirty(true, AppStateTestAccess::key());
    // Stand-alone handles with no work behind them. They give the stop something to cancel, and
    // the test keeps its own references to ask them afterwards.
    const TaskRef correction = TaskHandle::make();
    const TaskRef retro = TaskHandle::make();
    AppStateTestAccess::setCorrectionTask(s, correction);
    AppStateTestAccess::setRetroTask(s, retro);

    // What is already done when the phase turns idle, and what is not yet.
    QStringList atIdle;
    // Runs inside s.stop(), as the signal is emitted on the same thread, so the references to
    // local variables are still valid.
    QObject::connect(s.session(), &LiveSession::phaseChanged, &s, [&] {
        if (s.session()->phase() != Phase::Idle) {
            return;
        }
        // Adds a name only if its condition already holds, so the final list names what was
        // finished when the phase turned idle.
        const auto check = [&](bool done, const char* what) {
            if (done) {
                atIdle.append(QString::fromLatin1(what));
            }
        };
        check(!s.workers().pipeline.get() && !s.workers().micPipeline.get(), "pipelines");
        check(correction->isCancelled() && !s.correction()->task(), "correction");
        check(retro->isCancelled() && !s.retro()->task(), "retro");
        check(!s.retro()->idleTimer(), "timer");
        // A line still waiting for its correction keeps its recognised text and only loses the
        // pending mark.
        check(!s.session()->transcript().at(0).pendingCorrection && s.session()->transcript().at(0).text == "还在纠正",
              "pending");
        check(s.live()->interimText().isEmpty() && s.live()->peerInterim().isEmpty() &&
                  s.live()->selfInterim().isEmpty(),
              "interim");
        check(!s.workers().explainer.get(), "explainer");
        // At this point the state has let go of the capture, but the capture itself may still be
        // running. The ledger is asked about it after the stop.
        check(!s.audioCapture()->system(), "system capture");
        check(!s.audioCapture()->microphone() && ledger().microphoneStops == 1, "microphone");
        check(!s.session()->draftDirty(), "draft");
    });

    s.stop();
    // The names come in the order of the checks, so this proves that all nine were done before the
    // idle phase, not their order among themselves. "draft" is absent because the draft was still
    // unsaved then.
    EXPECT_EQ(atIdle.join(','), QStringLiteral("pipelines,correction,retro,timer,pending,interim,"
                                               "explainer,system capture,microphone"));
    EXPECT_EQ(s.session()->phase(), Phase::Idle);
    EXPECT_FALSE(s.session()->draftDirty()) << "the draft is saved after the phase";
    // The system capture stops on its worker, after the stop returned.
    EXPECT_TRUE(waitUntil([&] { return ledger().systemRunning == 0 && ledger().systemDropped == 1; }));
    EXPECT_EQ(ledger().microphoneRunning, 0);
}

// What a session's workers freed goes back to the system once they have all
// ended, and not while the next session records.
TEST_F(SessionTest, AnEndedSessionGivesItsFreedHeapBackOnceNoneRecords) {
    AppState& s = make();
    startSession(combined);
    // The counter may already stand above zero, so the test compares with its value from here on.
    const int before = HeapTrim::releases();
    s.stop();
    // Started right after the stop, so the first session's workers end while a second session is
    // recording. That must hold the release back.
    startSession(combined);
    // Long enough for a release that ignores the running session to show up in the counter.
    settle(1500);
    EXPECT_EQ(HeapTrim::releases(), before) << "released during a session";

    s.stop();
    // One release serves both sessions: the one held back from the first is not made up for
    // separately. The wait after it would reveal a second.
    EXPECT_TRUE(waitUntil([&] { return HeapTrim::releases() == before + 1; }));
    settle(1200);
    EXPECT_EQ(HeapTrim::releases(), before + 1);
}

// A failed session has no workers left, but its message and a live line may still be on display. A
// stop must clear them even with nothing to take down.
TEST_F(SessionTest, AStopWithoutASessionStillClearsTheLiveLineAndGoesIdle) {
    AppState& s = make();
    s.session()->assignPhase(Phase::Failed, QStringLiteral("音频捕获中断：x"), AppStateTestAccess::key());
    s.live()->assignInterimText(QStringLiteral("…"), AppStateTestAccess::key());
    s.stop();
    EXPECT_EQ(s.session()->phase(), Phase::Idle);
    EXPECT_TRUE(s.live()->interimText().isEmpty());
}

// The start is posted to the main thread's queue, so the phase is still Idle when the call
// returns. The stop is done within the call.
TEST_F(SessionTest, ToggleStartsLaterAndStopsAtOnce) {
    AppState& s = make();
    s.toggleCapture();
    EXPECT_EQ(s.session()->phase(), Phase::Idle) << "the start is posted";
    ASSERT_TRUE(waitUntil([&] { return s.session()->phase() == Phase::Running; }));
    s.toggleCapture();
    EXPECT_EQ(s.session()->phase(), Phase::Idle);
}

// A change of source in a running session is a stop at once followed by a posted start. Sources
// are compared by value, so choosing the same microphone again does nothing.
TEST_F(SessionTest, ChangingTheSourceRestartsARunningSessionOnlyWhenItDiffers) {
    AppState& s = make();
    harness.captures->devices = {usbMic, {.id = 9, .uid = QStringLiteral("desk-mic"), .name = QStringLiteral("Desk")}};
    startSession(microphone);
    s.setSource(AudioSource::microphone(QStringLiteral("usb-mic")));
    // Gives a wrongly posted restart time to run. The count of microphones made would then be 2.
    settle(50);
    EXPECT_EQ(harness.captures->microphoneMade, 1);

    s.setSource(AudioSource::microphone(QStringLiteral("desk-mic")));
    EXPECT_EQ(s.session()->phase(), Phase::Idle);
    ASSERT_TRUE(waitUntil([&] { return s.session()->phase() == Phase::Running; }));
    EXPECT_EQ(harness.captures->microphoneMade, 2);
    EXPECT_EQ(harness.captures->lastMicrophone->startedOn, 9u);
    // The old microphone was stopped before the new one started, so only one is running.
    EXPECT_EQ(ledger().microphoneRunning, 1);

    s.stop();
    s.setSource(AudioSource::system());
    settle(50);
    EXPECT_EQ(s.session()->phase(), Phase::Idle) << "an idle state only takes the source";

    // A stop that comes before the restart had its turn is the last word.
    startSession(microphone);
    s.setSource(AudioSource::microphone(QStringLiteral("desk-mic")));
    s.stop();
    bool turned = false;
    // Posted after the restart and run in the same order, so once this has had its turn, the
    // restart has had its own. Checking the phase earlier would pass even if the restart were
    // still to come.
    postToMainThread(QPointer<AppState>(&s), [&turned](AppState&) { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; })) << "the posted restart had its turn before";
    EXPECT_EQ(s.session()->phase(), Phase::Idle);
    EXPECT_FALSE(s.workers().startInProgress);
    EXPECT_EQ(ledger().microphoneRunning, 0);
}

// The refresh returns a future, and the list is in place when it finishes. The log line is written
// for an empty list too, with nothing after the colon.
TEST_F(SessionTest, TheDeviceListIsReadOffTheMainThreadAndLogged) {
    AppState& s = make();
    harness.captures->devices = {usbMic, {.id = 9, .uid = QStringLiteral("desk-mic"), .name = QStringLiteral("Desk")}};
    ASSERT_TRUE(waitFor(s.audioCapture()->refreshInputDevices()));
    EXPECT_EQ(s.audioCapture()->inputDevices(), harness.captures->devices);
    EXPECT_TRUE(sessionLog().contains(QStringLiteral("input devices: USB Mic, Desk\n")));

    harness.captures->devices.clear();
    ASSERT_TRUE(waitFor(s.audioCapture()->refreshInputDevices()));
    EXPECT_TRUE(s.audioCapture()->inputDevices().empty());
    EXPECT_TRUE(sessionLog().endsWith(QStringLiteral(" input devices: \n")));
}

// Two refreshes whose listings answer in either order: the newer list is the
// one shown, and whoever waits for the older refresh waits for it too.
TEST_F(SessionTest, OnlyTheNewestDeviceListIsShownAndAnOlderRefreshWaitsForIt) {
    const AudioInputDevice desk{
        .id = 9, .uid = QStringLiteral("desk-mic"), .name = QStringLiteral("Desk")};
    const std::vector<AudioInputDevice> olderList = {usbMic};
    const std::vector<AudioInputDevice> newerList = {usbMic, desk};
    for (const bool olderAnswersFirst : {false, true}) {
        SCOPED_TRACE(olderAnswersFirst ? "the older listing answers first"
                                       : "the older listing answers last");
        AppState& s = make();
        // One gate per listing. A closed gate holds its listing back, so the test decides which of
        // the two answers first.
        TestGate answers[2];
        const int before = harness.captures->listings;
        // The calls are numbered on from the listings already made. With before at 3, call 4
        // passes the first gate and returns the older list, and call 5 passes the second and
        // returns the newer.
        harness.captures->answerListing = [&, before](int call) {
            answers[call - before - 1].pass();
            return call == before + 1 ? olderList : newerList;
        };
        for (TestGate& gate : answers) {
            gate.close();
        }
        // One after the other, so that listing n belongs to refresh n.
        QFuture<void> older = s.audioCapture()->refreshInputDevices();
        // The refresh must have reached its listing before the next one begins, or the two could
        // swap numbers and so their gates and lists.
        ASSERT_TRUE(waitUntil([&] { return answers[0].waiting() == 1; }));
        QFuture<void> newer = s.audioCapture()->refreshInputDevices();
        ASSERT_TRUE(waitUntil([&] { return answers[1].waiting() == 1; }));

        TestGate& first = answers[olderAnswersFirst ? 0 : 1];
        TestGate& last = answers[olderAnswersFirst ? 1 : 0];
        first.open();
        if (olderAnswersFirst) {
            // The older listing has left its gate, but its result still has to come back. The
            // pause gives it time to do so, and to be wrongly shown, before the checks.
            ASSERT_TRUE(waitUntil([&] { return first.waiting() == 0; }));
            settle(100);
            EXPECT_FALSE(older.isFinished()) << "finished before the newest list was in";
            EXPECT_TRUE(s.audioCapture()->inputDevices().empty()) << "an older list was shown";
        } else {
            // The newer refresh finishes while the older listing is still held at its gate, so it
            // does not depend on the older one.
            ASSERT_TRUE(waitFor(newer));
            EXPECT_EQ(s.audioCapture()->inputDevices(), newerList);
        }
        last.open();
        ASSERT_TRUE(waitFor(older));
        ASSERT_TRUE(waitFor(newer));
        // Gives a late older list time to overwrite the newer one, which the next check would
        // notice.
        settle(50);
        EXPECT_EQ(s.audioCapture()->inputDevices(), newerList);
        EXPECT_EQ(sessionLog().count(QStringLiteral("input devices: ")), 1)
            << "only the shown list is logged";
        // The callback refers to this round's gates, which are gone after the closing brace.
        harness.captures->answerListing = nullptr;
        harness.destroy();
        // The log is counted per round. Lines left from the first round would make the second
        // count 2.
        QFile::remove(DataFolder::filePath(QStringLiteral("session.log")));
    }
}

} // namespace
