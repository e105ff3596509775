// Starting and stopping a session on fake captures and engines: the guards
// in their order, the engine, the captures per source, the stop's order and
// the small operations around a session.
#include "SessionTestSupport.h"
#include "support/QtPrinters.h"

#include "audio/TranscriptionPipeline.h"
#include "llm/TermExplainer.h"

#include <QDir>

namespace {

using Phase = AppState::Phase;
using MicStatus = SystemPermissions::MicrophoneStatus;

const AudioSource combined = AudioSource::systemAndMic(QStringLiteral("usb-mic"));
const AudioSource microphone = AudioSource::microphone(QStringLiteral("usb-mic"));

struct GuardCase {
    const char* name;
    std::function<void(AppHarness&, AppState&)> setUp;
    Phase phase;              // afterwards
    bool modelPrompt;         // needsLocalASRModelPrompt
    bool micPermission;       // needsMicPermission
    const char* logLine;      // written, or nullptr for none of the four
    bool starts;              // the session runs afterwards
};

// Each row sets up what the guards look at; later guards are set to refuse
// too where it shows that an earlier one ends the start first.
const GuardCase guardCases[] = {
    {"AlreadyRunning",
     [](AppHarness&, AppState& s) {
         s.assignPhase(Phase::Running);
         s.assignViewingHistory(SavedSession{});
     },
     Phase::Running, false, false, nullptr, false},
    {"AlreadyStarting",
     [](AppHarness& t, AppState& s) {
         s.assignPhase(Phase::Starting);
         t.permissions->screenGranted = false;
     },
     Phase::Starting, false, false, nullptr, false},
    {"ReviewingHistory",
     [](AppHarness& t, AppState& s) {
         s.assignViewingHistory(SavedSession{});
         s.assignAsrBackend(AppState::ASRBackend::Local);
         t.permissions->screenGranted = false;
     },
     Phase::Idle, false, false, nullptr, false},
    {"LocalEngineWithoutModel",
     [](AppHarness& t, AppState& s) {
         s.assignAsrBackend(AppState::ASRBackend::Local);
         t.permissions->screenGranted = false;
     },
     Phase::Idle, true, false, "start paused: local SenseVoice model not downloaded yet", false},
    {"ScreenRefusedForSystem",
     [](AppHarness& t, AppState&) { t.permissions->screenGranted = false; },
     Phase::NeedsPermission, false, false, "start blocked: screen capture permission not granted",
     false},
    {"ScreenRefusedForCombined",
     [](AppHarness& t, AppState& s) {
         s.assignSource(combined);
         t.permissions->screenGranted = false;
         t.permissions->microphone = MicStatus::Denied;
     },
     Phase::NeedsPermission, false, false, "start blocked: screen capture permission not granted",
     false},
    {"ScreenNotAskedForMicrophone",
     [](AppHarness& t, AppState& s) {
         s.assignSource(microphone);
         t.permissions->screenGranted = false;
     },
     Phase::Running, false, false, nullptr, true},
    {"MicrophoneDeniedForMicrophone",
     [](AppHarness& t, AppState& s) {
         s.assignSource(microphone);
         t.permissions->microphone = MicStatus::Denied;
     },
     Phase::Idle, false, true, "start blocked: microphone permission denied", false},
    {"MicrophoneRestrictedForCombined",
     [](AppHarness& t, AppState& s) {
         s.assignSource(combined);
         t.permissions->microphone = MicStatus::Restricted;
     },
     Phase::Idle, false, true, "start blocked: microphone permission denied", false},
    {"MicrophoneNotAskedForSystem",
     [](AppHarness& t, AppState&) { t.permissions->microphone = MicStatus::Denied; },
     Phase::Running, false, false, nullptr, true},
};

class StartGuards : public SessionTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(StartGuards, EndTheStartInTheirOrder) {
    const GuardCase& row = GetParam();
    AppState& s = make();
    row.setUp(harness, s);

    startAndWait();

    EXPECT_EQ(s.phase(), row.phase) << s.phaseMessage().toStdString();
    EXPECT_EQ(s.needsLocalASRModelPrompt(), row.modelPrompt);
    EXPECT_EQ(s.needsMicPermission(), row.micPermission);
    const QString log = sessionLog();
    for (const char* line : {"start paused: local SenseVoice model not downloaded yet",
                             "start blocked: screen capture permission not granted",
                             "start blocked: microphone permission denied"}) {
        EXPECT_EQ(log.contains(QString::fromUtf8(line)),
                  row.logLine != nullptr && qstrcmp(line, row.logLine) == 0)
            << line;
    }
    EXPECT_EQ(harness.recognizers->remoteCalls + harness.recognizers->localCalls, row.starts ? 1 : 0);
    EXPECT_TRUE(harness.permissions->pendingMicrophone.empty());
    if (!row.starts) {
        EXPECT_EQ(harness.captures->systemMade + harness.captures->microphoneMade, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, StartGuards, ::testing::ValuesIn(guardCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, AnUndeterminedMicrophoneIsAskedAndTheAnswerDecides) {
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        AppHarness& h = harness;
        AppState& s = make();
        s.assignSource(microphone);
        h.permissions->microphone = MicStatus::NotDetermined;
        QFuture<void> started = s.start();
        ASSERT_EQ(h.permissions->pendingMicrophone.size(), 1u);
        EXPECT_EQ(s.phase(), Phase::Idle) << "not starting before the answer";
        // The main thread goes on serving events meanwhile.
        settle(20);
        EXPECT_FALSE(started.isFinished());

        std::exchange(h.permissions->pendingMicrophone, {}).front()(granted);
        ASSERT_TRUE(waitFor(started));
        EXPECT_EQ(s.phase(), granted ? Phase::Running : Phase::Idle);
        EXPECT_EQ(s.needsMicPermission(), !granted);
        EXPECT_TRUE(sessionLog().contains(QStringLiteral("microphone permission request result: ") +
                                          (granted ? "true" : "false")));
        EXPECT_FALSE(sessionLog().contains(QStringLiteral("start blocked: microphone permission denied")));
        s.stop();
    }
}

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
        EXPECT_EQ(s.capture() != nullptr, row.system);
        EXPECT_EQ(s.pipeline() != nullptr, row.system);
        EXPECT_EQ(s.micCapture() != nullptr, row.mic);
        EXPECT_EQ(s.micPipeline() != nullptr, row.mic);
        if (row.mic) {
            EXPECT_EQ(harness.captures->lastMicrophone->startedOn, usbMic.id);
        }
        EXPECT_NE(s.explainer(), nullptr);
        ASSERT_NE(s.idleRetroTimer(), nullptr);
        EXPECT_TRUE(s.idleRetroTimer()->isActive());
        EXPECT_EQ(s.idleRetroTimer()->interval(), 30000);
        EXPECT_TRUE(sessionLog().contains(QStringLiteral("capture started (")));
        s.stop();
        ASSERT_TRUE(waitUntil([&] { return ledger().systemRunning == 0; }));
    }
}

TEST_F(SessionTest, TheEngineGetsTheLanguageAndANewRemoteEngineComesWithEveryStart) {
    AppState& s = make();
    s.assignLanguage(AppState::AudioLanguage::Zh);
    startSession(AudioSource::system());
    auto first = std::dynamic_pointer_cast<FakeEngine>(s.engine());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->forcedLanguage(), QStringLiteral("zh"));
    s.stop();
    EXPECT_EQ(s.engine(), first) << "a stop keeps the engine";

    s.assignLanguage(AppState::AudioLanguage::Auto);
    startSession(AudioSource::system());
    auto second = std::dynamic_pointer_cast<FakeEngine>(s.engine());
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->forcedLanguage().has_value());
    EXPECT_EQ(harness.recognizers->remoteCalls, 2);
}

TEST_F(SessionTest, TheOfflineEngineIsLoadedOnceAndReused) {
    AppState& s = make([](AppEnvironment& env) {
        env.modelFiles = std::vector<LocalASRModelManager::ModelFile>{
            {.name = QStringLiteral("tokens.txt"), .size = 1},
            {.name = QStringLiteral("model.int8.onnx"), .size = 1}};
    });
    s.assignAsrBackend(AppState::ASRBackend::Local);
    const QDir folder(LocalASRModelManager::downloadedModelDirectory());
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (const char* name : {"tokens.txt", "model.int8.onnx"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    startSession(AudioSource::system());
    const auto loaded = s.localEngine();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(s.engine(), loaded);
    s.stop();
    startSession(AudioSource::system());
    EXPECT_EQ(s.engine(), loaded);
    EXPECT_EQ(harness.recognizers->localCalls, 1);
}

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
        EXPECT_EQ(s.phase(), Phase::Failed);
        EXPECT_EQ(s.phaseMessage(), row.message);
        EXPECT_TRUE(sessionLog().contains(QStringLiteral("start failed: ") + row.message));
        EXPECT_EQ(s.engine() != nullptr, row.engineKept);
        EXPECT_EQ(s.capture(), nullptr);
        EXPECT_EQ(s.pipeline(), nullptr);
        EXPECT_EQ(s.explainer(), nullptr);
        EXPECT_EQ(s.idleRetroTimer(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return ledger().systemRunning == 0; }));
        harness.recognizers->nextRemote.reset();
        harness.captures->systemStartError.reset();
    }
}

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
        s.assignSource(combined);
        startAndWait();
        EXPECT_EQ(s.phase(), Phase::Failed);
        EXPECT_EQ(s.phaseMessage(), row.message);
        EXPECT_EQ(s.capture(), nullptr);
        EXPECT_EQ(s.micCapture(), nullptr);
        // Stopped before the failure was reported.
        EXPECT_EQ(ledger().systemRunning, 0);
        EXPECT_EQ(ledger().mostSystemRunning, 1);
        EXPECT_EQ(ledger().microphoneRunning, 0);
        EXPECT_EQ(s.pipeline(), nullptr);
        harness.captures->devices = {usbMic};
        harness.captures->microphoneStartError.reset();
    }
}

TEST_F(SessionTest, ARestartKeepsTheSessionsStartDateAndAnEmptySessionTakesANewOne) {
    AppState& s = make();
    startSession(AudioSource::system());
    const QDateTime first = harness.now;
    EXPECT_EQ(s.currentSessionStartDate(), first);
    s.stop();

    s.transcript().append(TranscriptLine{.text = QStringLiteral("一句话"), .date = first});
    harness.advance(60);
    startSession(AudioSource::system());
    EXPECT_EQ(s.currentSessionStartDate(), first);
    s.stop();

    s.transcript().setLines({});
    harness.advance(60);
    startSession(AudioSource::system());
    EXPECT_EQ(s.currentSessionStartDate(), harness.now);
}

TEST_F(SessionTest, StopTakesTheSessionDownInOrderAndSavesTheDraftLast) {
    AppState& s = make();
    startSession(combined);
    s.transcript().append(TranscriptLine{.text = QStringLiteral("还在纠正"), .pendingCorrection = true,
                                         .date = harness.now});
    s.transcript().append(TranscriptLine{.text = QStringLiteral("已完成"), .date = harness.now});
    s.assignPeerInterim(QStringLiteral("对方说"));
    s.assignSelfInterim(QStringLiteral("我说"));
    s.assignInterimText(QStringLiteral("[对方] 对方说"));
    s.assignDraftDirty(true);
    const TaskRef correction = TaskHandle::make();
    const TaskRef retro = TaskHandle::make();
    s.correctionTask = correction;
    s.retroTask = retro;
    FakeMicrophone* mic = harness.captures->lastMicrophone;

    // What is already done when the phase turns idle, and what is not yet.
    QStringList atIdle;
    QObject::connect(&s, &AppState::phaseChanged, &s, [&] {
        if (s.phase() != Phase::Idle) {
            return;
        }
        const auto check = [&](bool done, const char* what) {
            if (done) {
                atIdle.append(QString::fromLatin1(what));
            }
        };
        check(!s.pipeline() && !s.micPipeline(), "pipelines");
        check(correction->isCancelled() && !s.correctionTask, "correction");
        check(retro->isCancelled() && !s.retroTask, "retro");
        check(!s.idleRetroTimer(), "timer");
        check(!s.transcript().at(0).pendingCorrection && s.transcript().at(0).text == "还在纠正",
              "pending");
        check(s.interimText().isEmpty() && s.peerInterim().isEmpty() && s.selfInterim().isEmpty(),
              "interim");
        check(!s.explainer(), "explainer");
        check(!s.capture(), "system capture");
        check(!s.micCapture() && mic->stops == 1, "microphone");
        check(!s.draftDirty(), "draft");
    });

    s.stop();
    EXPECT_EQ(atIdle.join(','), QStringLiteral("pipelines,correction,retro,timer,pending,interim,"
                                               "explainer,system capture,microphone"));
    EXPECT_EQ(s.phase(), Phase::Idle);
    EXPECT_FALSE(s.draftDirty()) << "the draft is saved after the phase";
    // The system capture stops on its worker, after the stop returned.
    EXPECT_TRUE(waitUntil([&] { return ledger().systemRunning == 0 && ledger().systemDropped == 1; }));
    EXPECT_EQ(ledger().microphoneRunning, 0);
}

TEST_F(SessionTest, AStopWithoutASessionStillClearsTheLiveLineAndGoesIdle) {
    AppState& s = make();
    s.assignPhase(Phase::Failed, QStringLiteral("音频捕获中断：x"));
    s.assignInterimText(QStringLiteral("…"));
    s.stop();
    EXPECT_EQ(s.phase(), Phase::Idle);
    EXPECT_TRUE(s.interimText().isEmpty());
}

TEST_F(SessionTest, ToggleStartsLaterAndStopsAtOnce) {
    AppState& s = make();
    s.toggleCapture();
    EXPECT_EQ(s.phase(), Phase::Idle) << "the start is posted";
    ASSERT_TRUE(waitUntil([&] { return s.phase() == Phase::Running; }));
    s.toggleCapture();
    EXPECT_EQ(s.phase(), Phase::Idle);
}

TEST_F(SessionTest, ChangingTheSourceRestartsARunningSessionOnlyWhenItDiffers) {
    AppState& s = make();
    harness.captures->devices = {usbMic, {.id = 9, .uid = QStringLiteral("desk-mic"), .name = QStringLiteral("Desk")}};
    startSession(microphone);
    s.setSource(AudioSource::microphone(QStringLiteral("usb-mic")));
    settle(50);
    EXPECT_EQ(harness.captures->microphoneMade, 1);

    s.setSource(AudioSource::microphone(QStringLiteral("desk-mic")));
    EXPECT_EQ(s.phase(), Phase::Idle);
    ASSERT_TRUE(waitUntil([&] { return s.phase() == Phase::Running; }));
    EXPECT_EQ(harness.captures->microphoneMade, 2);
    EXPECT_EQ(harness.captures->lastMicrophone->startedOn, 9u);
    EXPECT_EQ(ledger().microphoneRunning, 1);

    s.stop();
    s.setSource(AudioSource::system());
    settle(50);
    EXPECT_EQ(s.phase(), Phase::Idle) << "an idle state only takes the source";
}

TEST_F(SessionTest, TheScreenRecordingRequestReportsItsAnswer) {
    for (const bool granted : {true, false}) {
        AppState& s = make();
        s.assignPhase(Phase::NeedsPermission);
        QFuture<void> asked = s.requestScreenRecordingPermission();
        ASSERT_EQ(harness.permissions->pendingScreen.size(), 1u);
        std::exchange(harness.permissions->pendingScreen, {}).front()(granted);
        ASSERT_TRUE(waitFor(asked));
        EXPECT_EQ(s.notice(), granted ? QStringLiteral("已授权。若仍无法开始，请点「重启应用」。")
                                      : QStringLiteral("权限被拒绝，请在系统设置 → 隐私与安全性 → 屏幕录制中开启。"));
        EXPECT_EQ(s.phase(), granted ? Phase::Idle : Phase::NeedsPermission);
    }
}

TEST_F(SessionTest, TheDeviceListIsReadOffTheMainThreadAndLogged) {
    AppState& s = make();
    harness.captures->devices = {usbMic, {.id = 9, .uid = QStringLiteral("desk-mic"), .name = QStringLiteral("Desk")}};
    ASSERT_TRUE(waitFor(s.refreshInputDevices()));
    EXPECT_EQ(s.inputDevices(), harness.captures->devices);
    EXPECT_TRUE(sessionLog().contains(QStringLiteral("input devices: USB Mic, Desk\n")));

    harness.captures->devices.clear();
    ASSERT_TRUE(waitFor(s.refreshInputDevices()));
    EXPECT_TRUE(s.inputDevices().empty());
    EXPECT_TRUE(sessionLog().endsWith(QStringLiteral(" input devices: \n")));
}

} // namespace
