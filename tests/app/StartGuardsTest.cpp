// What may end a start before it begins: the guards in their order, and the
// two permissions.
#include "AppStateTestAccess.h"
#include "SessionTestSupport.h"
#include "app/OfflineModelController.h"
#include "support/QtPrinters.h"

namespace {

using Phase = AppState::Phase;
using MicStatus = SystemPermissions::MicrophoneStatus;

// Both sources name the uid of usbMic, the one device that make() lists, so a start that gets past
// the guards finds a microphone to open.
const AudioSource combined = AudioSource::systemAndMic(QStringLiteral("usb-mic"));
const AudioSource microphone = AudioSource::microphone(QStringLiteral("usb-mic"));

// One row is one situation and all that must be true after a single start. The field starts is
// kept apart from phase because a row may put the phase at Running by hand: in AlreadyRunning the
// phase reads Running, yet no engine may be made.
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
         // The phase is only assigned, so nothing records here. A start that went on regardless
         // would show up as an engine or a capture made, both of which must stay at 0.
         s.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
         s.session()->assignViewingHistory(SavedSession{}, AppStateTestAccess::key());
     },
     Phase::Running, false, false, nullptr, false},
    {"AlreadyStarting",
     [](AppHarness& t, AppState& s) {
         // The refused screen would turn the phase into NeedsPermission if the permission guard
         // were reached, so a phase still at Starting shows that the start ended earlier.
         s.session()->assignPhase(Phase::Starting, AppStateTestAccess::key());
         t.permissions->screenGranted = false;
     },
     Phase::Starting, false, false, nullptr, false},
    {"ReviewingHistory",
     [](AppHarness& t, AppState& s) {
         // Two later guards would refuse as well. Reaching the model guard would raise the model
         // prompt, and reaching the screen guard would give NeedsPermission. The row expects
         // neither, nor a log line.
         s.session()->assignViewingHistory(SavedSession{}, AppStateTestAccess::key());
         s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
         t.permissions->screenGranted = false;
     },
     Phase::Idle, false, false, nullptr, false},
    {"LocalEngineWithoutModel",
     [](AppHarness& t, AppState& s) {
         // The screen is refused too, yet the expected phase is Idle with the model prompt up: the
         // missing model is found before any permission is looked at.
         s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
         t.permissions->screenGranted = false;
     },
     Phase::Idle, true, false, "start paused: local SenseVoice model not downloaded yet", false},
    {"ScreenRefusedForSystem",
     [](AppHarness& t, AppState&) { t.permissions->screenGranted = false; }, Phase::NeedsPermission,
     false, false, "start blocked: screen capture permission not granted", false},
    {"ScreenRefusedForCombined",
     [](AppHarness& t, AppState& s) {
         // The combined source needs both permissions and both are refused. Only the screen is
         // reported and needsMicPermission stays false, so the screen is checked before the
         // microphone.
         s.session()->assignSource(combined, AppStateTestAccess::key());
         t.permissions->screenGranted = false;
         t.permissions->microphone = MicStatus::Denied;
     },
     Phase::NeedsPermission, false, false, "start blocked: screen capture permission not granted",
     false},
    {"ScreenNotAskedForMicrophone",
     [](AppHarness& t, AppState& s) {
         // A refused screen does not matter to a source without system audio, so this start must
         // run.
         s.session()->assignSource(microphone, AppStateTestAccess::key());
         t.permissions->screenGranted = false;
     },
     Phase::Running, false, false, nullptr, true},
    {"MicrophoneDeniedForMicrophone",
     [](AppHarness& t, AppState& s) {
         // A microphone refusal leaves the phase at Idle and raises needsMicPermission, unlike a
         // screen refusal, which has a phase of its own.
         s.session()->assignSource(microphone, AppStateTestAccess::key());
         t.permissions->microphone = MicStatus::Denied;
     },
     Phase::Idle, false, true, "start blocked: microphone permission denied", false},
    {"MicrophoneRestrictedForCombined",
     [](AppHarness& t, AppState& s) {
         // Restricted ends the start just as Denied does, with the same log line. The screen
         // permission is left alone here, so the start gets as far as the microphone guard.
         s.session()->assignSource(combined, AppStateTestAccess::key());
         t.permissions->microphone = MicStatus::Restricted;
     },
     Phase::Idle, false, true, "start blocked: microphone permission denied", false},
    {"MicrophoneNotAskedForSystem",
     [](AppHarness& t, AppState&) { t.permissions->microphone = MicStatus::Denied; },
     Phase::Running, false, false, nullptr, true},
};

// Joins the session fixture with the table, so that each row runs as a test of its own with a
// fresh harness.
class StartGuards : public SessionTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(StartGuards, EndTheStartInTheirOrder) {
    const GuardCase& row = GetParam();
    // make() has to come before the row's setUp: it chooses the remote engine, which would
    // overwrite the local one that some rows select.
    AppState& s = make();
    row.setUp(harness, s);

    // The wait also covers starts that a guard ends, since the returned future finishes for them
    // too.
    startAndWait();

    EXPECT_EQ(s.session()->phase(), row.phase) << s.session()->phaseMessage().toStdString();
    EXPECT_EQ(s.offlineModel()->needsLocalASRModelPrompt(), row.modelPrompt);
    EXPECT_EQ(s.session()->needsMicPermission(), row.micPermission);
    const QString log = sessionLog();
    // Each line is compared as present or absent, so a row fails both when its own line is missing
    // and when another guard's line was written. The null check stands before qstrcmp for rows
    // that expect no line.
    for (const char* line : {"start paused: local SenseVoice model not downloaded yet",
                             "start blocked: screen capture permission not granted",
                             "start blocked: microphone permission denied"}) {
        EXPECT_EQ(log.contains(QString::fromUtf8(line)),
                  row.logLine != nullptr && qstrcmp(line, row.logLine) == 0)
            << line;
    }
    // The sum of both kinds catches an engine of the wrong kind as well: exactly one for a start
    // that runs, none otherwise.
    EXPECT_EQ(harness.recognizers->remoteCalls + harness.recognizers->localCalls, row.starts ? 1 : 0);
    // No row leaves the microphone undetermined, so no start may have put up the prompt.
    EXPECT_TRUE(harness.permissions->pendingMicrophone.empty());
    if (!row.starts) {
        EXPECT_EQ(harness.captures->systemMade + harness.captures->microphoneMade, 0);
    }
}

// The prefix is empty, so the row's name alone tells the tests apart. GoogleTest needs these names
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, StartGuards, ::testing::ValuesIn(guardCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plays both answers to the system prompt. The start stays pending, with the phase at Idle, until
// the callback held by the harness is called with the answer.
TEST_F(SessionTest, AnUndeterminedMicrophoneIsAskedAndTheAnswerDecides) {
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        AppHarness& h = harness;
        AppState& s = make();
        s.session()->assignSource(microphone, AppStateTestAccess::key());
        h.permissions->microphone = MicStatus::NotDetermined;
        QFuture<void> started = s.start();
        // Nothing has served events since start() returned, so the request must have been made
        // within the call itself.
        ASSERT_EQ(h.permissions->pendingMicrophone.size(), 1u);
        EXPECT_EQ(s.session()->phase(), Phase::Idle) << "not starting before the answer";
        // The main thread goes on serving events meanwhile.
        settle(20);
        EXPECT_FALSE(started.isFinished());

        // The exchange empties the list before the callback runs, so the next pass again finds
        // exactly one request.
        std::exchange(h.permissions->pendingMicrophone, {}).front()(granted);
        ASSERT_TRUE(waitFor(started));
        EXPECT_EQ(s.session()->phase(), granted ? Phase::Running : Phase::Idle);
        EXPECT_EQ(s.session()->needsMicPermission(), !granted);
        EXPECT_TRUE(sessionLog().contains(QStringLiteral("microphone permission request result: ") +
                                          (granted ? "true" : "false")));
        // The line about a blocked start belongs to a permission already denied when the start
        // looks at it. A refusal given at the prompt leaves only the request's result in the log.
        EXPECT_FALSE(sessionLog().contains(QStringLiteral("start blocked: microphone permission denied")));
        s.stop();
    }
}

// A source chosen while the prompt is up is not what the start was asked
// for: the start ends at the answer, and the next one records the new source.
TEST_F(SessionTest, ASourceChangedDuringTheMicrophonePromptEndsTheStartAtTheAnswer) {
    // A second device with another id and uid, so that a test can tell which microphone was
    // opened.
    const AudioInputDevice desk{
        .id = 9, .uid = QStringLiteral("desk-mic"), .name = QStringLiteral("Desk")};
    const struct {
        const char* name;
        AudioSource chosen;
    } rows[] = {
        {"system audio", AudioSource::system()},
        {"another microphone", AudioSource::microphone(desk.uid)},
        {"changed and changed back", microphone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // What counts is the source at the answer against the one at the start, not whether it
        // changed in between. The third row goes to the desk microphone and back to usb-mic, and
        // its start goes on.
        const bool unchanged = row.chosen == microphone;
        AppHarness& h = harness;
        AppState& s = make();
        h.captures->devices = {usbMic, desk};
        s.session()->assignSource(microphone, AppStateTestAccess::key());
        h.permissions->microphone = MicStatus::NotDetermined;
        // The counters are read before the start and subtracted later, so each row judges only the
        // engines and captures it made itself.
        const int engines = h.recognizers->remoteCalls;
        const int captures = h.captures->systemMade + h.captures->microphoneMade;
        QFuture<void> started = s.start();
        ASSERT_EQ(h.permissions->pendingMicrophone.size(), 1u);

        // The desk microphone is chosen first in every row, so even the row that ends on the
        // original source has really changed in between.
        s.setSource(AudioSource::microphone(desk.uid));
        s.setSource(row.chosen);
        // The status is set along with the answer, so the second start below finds the microphone
        // allowed and waits for no further prompt.
        h.permissions->microphone = MicStatus::Authorized;
        std::exchange(h.permissions->pendingMicrophone, {}).front()(true);
        ASSERT_TRUE(waitFor(started));
        // Gives work still queued the time to make an engine or a capture, which the counts below
        // would then show.
        settle(50);
        EXPECT_EQ(s.session()->phase(), unchanged ? Phase::Running : Phase::Idle);
        EXPECT_EQ(h.recognizers->remoteCalls - engines, unchanged ? 1 : 0);
        EXPECT_EQ(h.captures->systemMade + h.captures->microphoneMade - captures,
                  unchanged ? 1 : 0);

        if (!unchanged) {
            // An ended start must leave nothing behind that blocks another one. This one has to
            // record the source chosen during the prompt.
            startAndWait();
            EXPECT_EQ(s.session()->phase(), Phase::Running) << "the ended start still holds back the next";
            EXPECT_EQ(s.audioCapture()->system() != nullptr, row.chosen.includesSystemAudio());
            // For system audio microphone() is null, and the && then keeps lastMicrophone from
            // being read. For the other source the capture must run on id 9, the desk device, not
            // on 7.
            EXPECT_EQ(s.audioCapture()->microphone() != nullptr &&
                          h.captures->lastMicrophone->startedOn == desk.id,
                      row.chosen.includesMicrophone());
        }
        s.stop();
        // The next row makes a new state, so this one is taken down first.
        h.destroy();
    }
}

TEST_F(SessionTest, TheScreenRecordingRequestReportsItsAnswer) {
    for (const bool granted : {true, false}) {
        AppState& s = make();
        // Puts the state where a start refused for the screen would have left it.
        s.session()->assignPhase(Phase::NeedsPermission, AppStateTestAccess::key());
        QFuture<void> asked = s.requestScreenRecordingPermission();
        ASSERT_EQ(harness.permissions->pendingScreen.size(), 1u);
        std::exchange(harness.permissions->pendingScreen, {}).front()(granted);
        ASSERT_TRUE(waitFor(asked));
        EXPECT_EQ(s.session()->notice(), granted ? QStringLiteral("已授权。若仍无法开始，请点「重启应用」。")
                                      : QStringLiteral("权限被拒绝，请在系统设置 → 隐私与安全性 → 屏幕录制中开启。"));
        // A grant only takes the phase back to Idle and does not start the session by itself. A
        // refusal leaves NeedsPermission in place.
        EXPECT_EQ(s.session()->phase(), granted ? Phase::Idle : Phase::NeedsPermission);
    }
}

} // namespace
