// The live intake on its own, on hooks that record where each line goes:
// the lines on screen, the live correction or the term explainer. No
// pipelines run; the test hands in what they would deliver.
#include "app/LiveIntake.h"
#include "AppHarness.h"
#include "IntakeFixture.h"
#include "app/CompiledUserTerms.h"
#include "app/LostSpeech.h"
#include "app/SessionWorkers.h"
#include "app/TranscriptModel.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Exercises the live intake by calling its entry points directly and checking what comes out.
// Interim text, final lines and lost speech go in; transcript lines, the interim display, hook
// calls, the dirty count and the log are then compared. The fixture owns everything the intake
// reads, and its lambdas look at those members when they are called, so a test steers a case by
// changing a member or advancing the harness clock between calls. Results are checked straight
// after each call, with no waiting.
constexpr Speaker::Kind peer = Speaker::Kind::Peer;
constexpr Speaker::Kind self = Speaker::Kind::Self;

// The hooks capture `this` and read the members on each call, so a value such as `reviewing` can
// change after construction and the intake sees it next time it asks. The `correct`, `settled`,
// `reviewedSessionSaved` and `historyChanged` hooks append to the one list `handed`, so comparing
// that list checks which hook ran, with what text and in what order, and also that no other of
// these ran.
class LiveIntakeOnItsOwn : public ::testing::Test {
protected:
    LiveIntakeOnItsOwn()
        : live(workers,
               LiveLines{.transcript = transcript,
                         .reviewing = [this] { return reviewing; },
                         .markDraftDirty = [this] { ++dirtied; },
                         .compiledTerms = [this] { return terms; }},
               LiveIntake::Hooks{
                   .source = [this] { return source; },
                   .now = [this] { return harness.now; },
                   .sessionID = [this] { return sessionID; },
                   .reviewedSessionID = [] { return std::optional<QUuid>(); },
                   .userTerms = [this] { return terms->lines(); },
                   .correct =
                       [this](const QUuid&, const QString& text) {
                           // The prefix tells this hook's entries from those of `settled`, which
                           // can carry the same text.
                           handed << QStringLiteral("correct ") + text;
                       },
                   .correcting = [] { return true; },
                   .settled =
                       [this](const QString& text) { handed << QStringLiteral("settled ") + text; },
                   .reviewedSessionSaved =
                       [this](const SavedSession&) { handed << QStringLiteral("reviewed saved"); },
                   .historyChanged = [this] { handed << QStringLiteral("history changed"); },
                   .idle = [] { return true; }}) {}

    // The session log goes into a data folder that is there already.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(harness.dataDir())); }

    QStringList texts() const {
        QStringList out;
        for (const TranscriptLine& line : transcript.lines()) {
            out << line.text;
        }
        return out;
    }

    AppHarness harness; // for its data folder and clock: no state is made
    SessionWorkers workers;
    TranscriptModel transcript;
    // Both system audio and a microphone, so that lines of either side belong to the running
    // source.
    AudioSource source = AudioSource::systemAndMic(QStringLiteral("usb-mic"));
    QUuid sessionID = QUuid::createUuid();
    std::shared_ptr<const CompiledUserTerms> terms = std::make_shared<CompiledUserTerms>();
    bool reviewing = false;
    int dirtied = 0;
    QStringList handed;
    // Declared last because its constructor is given `workers` and `transcript`, which must exist
    // by then; being last, it is also destroyed first, while the members its hooks read are still
    // alive.
    LiveIntake live;
};

TEST_F(LiveIntakeOnItsOwn, AFinalLineFromEachSideReachesTheLinesWithItsSpeaker) {
    live.updateInterimDisplay(QStringLiteral("他们在"), QStringLiteral("我想"));
    EXPECT_EQ(live.interimText(), QStringLiteral("[对方] 他们在\n[我] 我想"));

    live.handleFinalText(QStringLiteral("他们在讨论"), {}, peer);
    // Only that side's interim text gives way to its line.
    EXPECT_EQ(live.interimText(), QStringLiteral("[我] 我想"));
    // Gives the other party fresh interim text, so that the user's final line below has something
    // it must leave standing.
    live.updateInterimDisplay(QStringLiteral("下一个"), std::nullopt);
    // Eighteen characters, against five in the other party's line: the lengths put the two lines
    // on different sides of the rule for which lines wait for a correction.
    live.handleFinalText(QStringLiteral("我想补充一下这次发布的计划和时间安排"),
                         {QStringLiteral("计划")}, self);
    EXPECT_EQ(live.interimText(), QStringLiteral("[对方] 下一个"));

    ASSERT_EQ(transcript.count(), 2);
    EXPECT_EQ(transcript.at(0).speaker.kind, peer);
    EXPECT_EQ(transcript.at(0).text, QStringLiteral("他们在讨论"));
    // The harness clock moves only when a test advances it, so the date can be compared exactly.
    EXPECT_EQ(transcript.at(0).date, harness.now);
    EXPECT_FALSE(transcript.at(0).pendingCorrection);
    EXPECT_EQ(transcript.at(1).speaker.kind, self);
    EXPECT_EQ(transcript.at(1).uncertainWords, QStringList{QStringLiteral("计划")});
    // A short line is final at once; a long one waits for its correction.
    EXPECT_TRUE(transcript.at(1).pendingCorrection);
    // Each line goes to exactly one of the two hooks, in the order the lines came in.
    EXPECT_EQ(handed,
              (QStringList{QStringLiteral("settled 他们在讨论"),
                           QStringLiteral("correct 我想补充一下这次发布的计划和时间安排")}));
    EXPECT_EQ(dirtied, 2);
    EXPECT_EQ(
        logMessagesStartingWith(QStringLiteral("transcript: ")),
        (QStringList{QStringLiteral("transcript: [对方] 他们在讨论"),
                     QStringLiteral("transcript: [我] 我想补充一下这次发布的计划和时间安排")}));
}

TEST_F(LiveIntakeOnItsOwn, AMicrophoneLineEchoingTheOtherPartyIsDropped) {
    live.handleFinalText(QStringLiteral("我们下周发布新版本"), {}, peer);
    // One second after the other party's line is still inside the echo window.
    harness.advance(1.0);
    live.updateInterimDisplay(std::nullopt, QStringLiteral("我们下周"));
    // Differs from the other party's line only by a comma, a space and an exclamation mark, so the
    // match must not depend on punctuation or spacing. No capture span is given, and the verdict
    // is already there when the call returns.
    live.handleFinalText(QStringLiteral("我们下周, 发布新版本!"), {}, self);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("我们下周发布新版本")});
    // A dropped line still ends its side's interim text; otherwise the echo would stay on screen
    // as unfinished speech.
    EXPECT_EQ(live.interimText(), QString());
    EXPECT_EQ(handed, QStringList{QStringLiteral("settled 我们下周发布新版本")});
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("echo-suppressed: ")),
              QStringList{QStringLiteral("echo-suppressed: 我们下周, 发布新版本!")});

    // Words of the user's own, and the same words once the echo window has
    // passed, are kept.
    live.handleFinalText(QStringLiteral("好的没问题"), {}, self);
    // With the second advanced above, the clock now stands 6 s after the other party's line, so
    // the identical words count as the user's own.
    harness.advance(5.0);
    live.handleFinalText(QStringLiteral("我们下周发布新版本"), {}, self);
    EXPECT_EQ(texts(),
              (QStringList{QStringLiteral("我们下周发布新版本"), QStringLiteral("好的没问题"),
                           QStringLiteral("我们下周发布新版本")}));
    EXPECT_EQ(transcript.at(2).speaker.kind, self);
}

TEST_F(LiveIntakeOnItsOwn, SpeechThatCouldNotBeRecognisedBecomesAMarkerLineAndIsCounted) {
    // Capture spans are measured on the capture clock, not on the harness clock that dates the
    // lines.
    const auto now = CaptureSpan::Clock::now();
    // The span runs from 6 s ago to 2 s ago, which matches the 4 seconds of speech given up.
    const TranscriptionPipeline::Unrecognized failed{
        .why = TranscriptionPipeline::Unrecognized::Why::Failed,
        .error = QStringLiteral("连接被拒绝"),
        .spoken = {.first = now - 6s, .last = now - 2s},
        .seconds = 4};
    const TranscriptionPipeline::Unrecognized backlog{
        .why = TranscriptionPipeline::Unrecognized::Why::Backlog,
        .error = {},
        .spoken = {.first = now - 1s, .last = now},
        .seconds = 1};

    live.updateInterimDisplay(QStringLiteral("他们"), std::nullopt);
    live.handleLostSpeech(peer, failed);
    ASSERT_EQ(transcript.count(), 1);
    const TranscriptLine& marker = transcript.at(0);
    EXPECT_TRUE(marker.unrecognized);
    EXPECT_EQ(marker.speaker.kind, peer);
    EXPECT_TRUE(marker.text.contains(LostSpeech::reason(failed, false))) << qPrintable(marker.text);
    EXPECT_EQ(live.interimText(), QString());
    EXPECT_EQ(live.lostSpeech(), 1);
    EXPECT_EQ(live.lostSpeechReason(), LostSpeech::reason(failed, false));

    live.handleLostSpeech(self, backlog);
    EXPECT_EQ(transcript.count(), 2);
    EXPECT_EQ(transcript.at(1).speaker.kind, self);
    EXPECT_EQ(live.lostSpeech(), 2);
    // The count adds up over both sides, but the reason is that of the latest loss: the backlog
    // replaces the failure.
    EXPECT_EQ(live.lostSpeechReason(), LostSpeech::reason(backlog, false));
    // A marker is no speech: neither corrected nor explained.
    EXPECT_EQ(handed, QStringList());
    // Markers are part of the transcript to be saved, so each one marks the draft dirty, as a
    // spoken line does.
    EXPECT_EQ(dirtied, 2);

    live.dismissLostSpeech();
    EXPECT_EQ(live.lostSpeech(), 0);
    EXPECT_EQ(live.lostSpeechReason(), QString());
    EXPECT_EQ(transcript.count(), 2) << "the markers stay in the transcript";
}

TEST_F(LiveIntakeOnItsOwn, NothingOfTheLiveSessionGoesIntoASavedSessionOnScreen) {
    // Set before the first call, since the intake asks through its hook. With false here, the
    // calls below would leave two lines, one settled text, a lost-speech count of 1 and two dirty
    // marks, as the tests above show.
    reviewing = true;
    const auto now = CaptureSpan::Clock::now();
    live.updateInterimDisplay(QStringLiteral("他们"), QStringLiteral("我"));
    live.handleFinalText(QStringLiteral("他们在讨论"), {}, peer);
    live.handleLostSpeech(self, {.why = TranscriptionPipeline::Unrecognized::Why::Backlog,
                                 .error = {},
                                 .spoken = {.first = now - 1s, .last = now},
                                 .seconds = 1});
    EXPECT_EQ(transcript.count(), 0);
    EXPECT_EQ(live.interimText(), QString());
    EXPECT_EQ(live.lostSpeech(), 0);
    EXPECT_EQ(handed, QStringList());
    EXPECT_EQ(dirtied, 0);
}

} // namespace
