// A session's start on its own, on hooks that record each step it takes:
// the microphone prompt, the recogniser, the capture, the running session.
#include "AppHarness.h"
#include "CoreTestSupport.h"
#include "app/SessionStart.h"
#include "app/SessionWorkers.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

#include <expected>
#include <functional>
#include <memory>

namespace {

using Status = SystemPermissions::MicrophoneStatus;

// Both sources name the same device, so a test that runs over the two varies only whether system
// audio is recorded beside the microphone.
const AudioSource microphone = AudioSource::microphone(QStringLiteral("usb-mic"));
const AudioSource combined = AudioSource::systemAndMic(QStringLiteral("usb-mic"));

// The steps of a whole start through the remote engine, in the order the hooks are called. Tests
// compare the full list, so a missing, extra or swapped step fails them.
const QStringList remoteRun{QStringLiteral("starting"), QStringLiteral("make remote engine"),
                            QStringLiteral("start capture"), QStringLiteral("running")};

// Runs a real SessionStart on hooks that append to steps. A test sets the fields that the hooks
// answer from, calls begin() and compares steps. The hooks capture this and read those fields when
// they are called, so a value changed while a start waits for the microphone answer is the one the
// start sees afterwards.
class SessionStartOnItsOwn : public ::testing::Test {
protected:
    // The session log goes into a data folder that is there already.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(harness.dataDir())); }

    // A start as the state makes one: the start is under way from here.
    QFuture<void> begin(const AudioSource& source) {
        // No hook below touches this flag, so when expectEnded finds it cleared, the start itself
        // has cleared it.
        workers.startInProgress = true;
        // The local pointer is gone once begin() returns, perhaps with the microphone prompt still
        // open. Whatever the start waits on has to keep it alive until then, or the answer would
        // find nothing to go on with.
        const auto start = std::make_shared<SessionStart>(
            owner, workers, source,
            SessionStart::Hooks{
                .permissions = permissions,
                .reviewing = [this] { return reviewing; },
                .source = [this] { return chosen; },
                .starting = [this] { steps << QStringLiteral("starting"); },
                .microphoneRefused = [this] { steps << QStringLiteral("microphone refused"); },
                .failed =
                    [this](const QString& description, bool engine) {
                        // Records both the text and which half of the start failed, so that
                        // "failed x (engine)" and "failed x (capture)" compare as different steps.
                        steps << QStringLiteral("failed %1 (%2)")
                                     .arg(description, engine ? QStringLiteral("engine")
                                                              : QStringLiteral("capture"));
                    },
                .remoteRecognizer = [this] { return remote; },
                .makeRemoteEngine =
                    [this] {
                        steps << QStringLiteral("make remote engine");
                        // Already finished, with whatever made holds at the time of the call: the
                        // engine by default, or an error text in the test of a failed recogniser.
                        return QtFuture::makeReadyFuture(made);
                    },
                .loadOfflineEngine =
                    [this] {
                        steps << QStringLiteral("load offline engine");
                        return QtFuture::makeReadyFuture(made);
                    },
                .startCapture =
                    [this] {
                        // The capture starts only with the session's engine in place.
                        steps << (workers.engine == engine
                                      ? QStringLiteral("start capture")
                                      : QStringLiteral("start capture without engine"));
                        // An empty optional means that the capture started; a text is the reason
                        // why it did not.
                        return QtFuture::makeReadyFuture(captureFailure);
                    },
                .running = [this] { steps << QStringLiteral("running"); }});
        start->begin();
        return start->future();
    }

    // The start ended, and the state is no longer starting.
    void expectEnded(const QFuture<void>& done) {
        // A fatal assertion in a helper leaves only the helper. After a timeout the flag check is
        // skipped, but the calling test goes on.
        ASSERT_TRUE(waitFor(done));
        EXPECT_FALSE(workers.startInProgress);
    }

    AppHarness harness; // for its data folder: no state is made
    QObject owner;
    SessionWorkers workers;
    const std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    // The one engine that both engine hooks hand out. Tests compare pointers with it to see that
    // the start stored the very object it was given.
    const std::shared_ptr<ASREngine> engine = std::make_shared<FakeEngine>();
    RecognizerFactory::Result made = engine;
    std::optional<QString> captureFailure;
    // What the user has chosen by now, as against the source passed to begin(). A start that
    // resumes after the prompt compares the two, so a microphone test that should go on has to set
    // both.
    AudioSource chosen = AudioSource::system();
    bool remote = true;
    bool reviewing = false;
    QStringList steps;
};

// Two inputs pick the way to an engine: whether the recogniser is remote, and whether localEngine
// is already filled. A filled localEngine saves the load in an offline start and changes nothing
// in a remote one.
TEST_F(SessionStartOnItsOwn, ASuccessfulStartMakesTheEngineThenStartsTheCaptureThenRuns) {
    struct Case {
        const char* name;
        bool remote;
        bool modelLoaded;
        QStringList steps;
    };
    const QStringList offlineRun{QStringLiteral("starting"), QStringLiteral("load offline engine"),
                                 QStringLiteral("start capture"), QStringLiteral("running")};
    const QStringList reusedRun{QStringLiteral("starting"), QStringLiteral("start capture"),
                                QStringLiteral("running")};
    const Case cases[] = {
        {"remote", true, false, remoteRun},
        {"offline, model to load", false, false, offlineRun},
        {"offline, model loaded before", false, true, reusedRun},
        // The remote engine is made anew with the settings of every start.
        {"remote, offline model loaded", true, true, remoteRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        // Without this, the engine left by the case before would satisfy both the check in the
        // capture hook and the one at the end of the loop.
        workers.engine.reset();
        workers.localEngine = c.modelLoaded ? engine : nullptr;
        remote = c.remote;
        expectEnded(begin(AudioSource::system()));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(workers.engine, engine);
    }
}

// A refusal comes before the starting hook: the only step recorded is the refusal, and no engine
// is asked for. This holds for the combined source too, which does not fall back to system audio
// alone.
TEST_F(SessionStartOnItsOwn, ARefusedMicrophoneStopsTheStartAndSaysSo) {
    for (const Status refused : {Status::Denied, Status::Restricted}) {
        for (const AudioSource& source : {microphone, combined}) {
            SCOPED_TRACE(int(source.kind));
            steps.clear();
            permissions->microphone = refused;
            expectEnded(begin(source));
            EXPECT_EQ(steps, QStringList{QStringLiteral("microphone refused")});
            EXPECT_EQ(workers.engine, nullptr);
        }
    }
    // The log grows over the whole test: two statuses times two sources give four lines.
    EXPECT_EQ(sessionLogText().count(QStringLiteral("start blocked: microphone permission denied")),
              4);

    // System audio alone needs no microphone.
    steps.clear();
    // The permission is still Restricted from the last round of the loop, so this start gets
    // through only because its source has no microphone.
    expectEnded(begin(AudioSource::system()));
    EXPECT_EQ(steps, remoteRun);
}

// With the status undecided, the start asks and then waits. After a yes it checks again whether it
// is still wanted. If it is not, it ends without calling a hook that records a step, so the
// expected list is empty and not a refusal.
TEST_F(SessionStartOnItsOwn, TheMicrophonePromptsAnswerDecidesWhetherTheStartGoesOn) {
    struct Case {
        const char* name;
        bool granted;
        std::function<void()> meanwhile;
        QStringList steps;
    };
    const Case cases[] = {
        {"granted", true, {}, remoteRun},
        {"refused", false, {}, {QStringLiteral("microphone refused")}},
        // What changed while the prompt was up is the user's newer choice.
        {"granted after a stop", true, [this] { ++workers.sessionGeneration; }, {}},
        {"granted while a saved session is open", true, [this] { reviewing = true; }, {}},
        {"granted after another source was chosen",
         true,
         [this] { chosen = AudioSource::system(); },
         {}},
    };
    permissions->microphone = Status::NotDetermined;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        // The cases change these two, so each round puts back the values under which a granted
        // start goes on.
        reviewing = false;
        chosen = microphone;
        const QFuture<void> done = begin(microphone);
        ASSERT_EQ(permissions->pendingMicrophone.size(), 1u);
        EXPECT_EQ(steps, QStringList()) << "nothing starts before the answer";
        EXPECT_FALSE(done.isFinished());
        if (c.meanwhile) {
            c.meanwhile();
        }
        // The list is emptied before the callback runs, so the next case again finds exactly one
        // pending prompt.
        std::exchange(permissions->pendingMicrophone, {}).front()(c.granted);
        // The future finishes in all five cases, also when the start gives up, so a caller waiting
        // on it is not left hanging.
        ASSERT_TRUE(waitFor(done));
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(SessionStartOnItsOwn, AFailedRecogniserReportsFailureAndNeverStartsTheCapture) {
    // Both engine hooks return made, so the remote and the offline round get the same error and
    // differ only in which hook was called.
    made = std::unexpected(QStringLiteral("离线语音模型无法加载"));
    for (const bool isRemote : {true, false}) {
        SCOPED_TRACE(isRemote);
        steps.clear();
        remote = isRemote;
        expectEnded(begin(AudioSource::system()));
        EXPECT_EQ(steps, (QStringList{QStringLiteral("starting"),
                                      isRemote ? QStringLiteral("make remote engine")
                                               : QStringLiteral("load offline engine"),
                                      QStringLiteral("failed 离线语音模型无法加载 (engine)")}));
        EXPECT_EQ(workers.engine, nullptr);
    }
    // One line from the remote round and one from the offline round.
    EXPECT_EQ(sessionLogText().count(QStringLiteral("start failed: 离线语音模型无法加载")), 2);
}

// The engine is made first, so the failure arrives after the capture step and carries the
// capture's own text unchanged. The running hook is not called.
TEST_F(SessionStartOnItsOwn, ACaptureThatCannotStartFailsTheStartAndNeverRuns) {
    captureFailure = QStringLiteral("无法打开麦克风");
    expectEnded(begin(AudioSource::system()));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("starting"), QStringLiteral("make remote engine"),
                                  QStringLiteral("start capture"),
                                  QStringLiteral("failed 无法打开麦克风 (capture)")}));
}

} // namespace
