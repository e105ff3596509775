// Sessions of the real program on system audio: speech played into the
// default output of a private sound server, recognised by a real recogniser
// behind the transcription upload, and read back from the session log, the
// draft and the history.
#include "e2e/LiveSessionFixture.h"

using namespace std::chrono_literals;

namespace {

class LiveSession : public LiveSessionFixture {};

TEST_F(LiveSession, EachUtteranceBecomesOneLineInOrderInTheDraftAndThenTheHistory) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5));
    ASSERT_NO_FATAL_FAILURE(bringUp({}));
    ASSERT_NO_FATAL_FAILURE(startSession());
    const double playedAt = play();

    run.waitUntil([&] { return lines().size() >= track->spans.size(); }, 20s);
    // A line too many would come soon after.
    run.pause(2s);
    const QList<LoggedLine> got = lines();
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(got, playedAt, 10.0));
    for (const LoggedLine& line : got) {
        EXPECT_FALSE(line.speaker.has_value()) << "one source attributes no speaker";
    }

    ASSERT_TRUE(run.command(QStringLiteral("stop")));
    ASSERT_TRUE(run.waitUntil([] { return recordStreamCount() == 0; }, 10s))
        << "the stop left capture running";
    expectDraftThenHistory(got);
}

TEST_F(LiveSession, ARecognizerSlowerThanHalfRealTimeStillGivesEachUtteranceItsOwnLine) {
    // A breath between sentences, shorter than one recognition takes.
    pauseBetween = 0.7;
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5));
    ASSERT_NO_FATAL_FAILURE(bringUp({.secondsPerSecond = 0.6}));
    ASSERT_NO_FATAL_FAILURE(startSession());
    const double playedAt = play();

    run.waitUntil([&] { return lines().size() >= track->spans.size(); }, 30s);
    run.pause(3s);
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(lines(), playedAt, 20.0));
}

TEST_F(LiveSession, AStopRightAfterTheLastWordsKeepsTheLastSentence) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(0.0));
    ASSERT_NO_FATAL_FAILURE(bringUp({}));
    ASSERT_NO_FATAL_FAILURE(startSession());
    const double playedAt = play();
    run.pause(150ms);
    ASSERT_TRUE(run.command(QStringLiteral("stop")));

    // What was said before the stop is still recognised and kept.
    run.waitUntil([&] { return lines().size() >= track->spans.size(); }, 15s);
    const QList<LoggedLine> got = lines();
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(got, playedAt, 15.0));
    expectDraftThenHistory(got);
}

// The microphone hears the other party from the speakers, sample for sample
// and as soon as they are played: what they said is kept once, under "对方".
// The echo canceller takes it off the microphone before anything is heard
// there, and what it leaves the rule on the text drops: no microphone line
// stays.
TEST_F(LiveSession, TheSameSpeechOnBothSourcesKeepsOnlyTheOtherPartysLines) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5));
    ASSERT_NO_FATAL_FAILURE(addSpeakersAndAMicrophoneHearingThem());
    ASSERT_NO_FATAL_FAILURE(startSessionOfBothSources());
    const double playedAt = play();

    run.waitUntil([&] { return linesBySide().peer.size() >= track->spans.size(); }, 20s);
    // A kept echo would show a moment later.
    run.pause(4s);
    const Sides got = linesBySide();
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(got.peer, playedAt, 10.0));
    EXPECT_TRUE(got.self.isEmpty())
        << "echoes kept: " << describe(got.self)
        << "; dropped by their text: " << run.logged(QStringLiteral("echo-suppressed: ")).size();

    ASSERT_TRUE(run.command(QStringLiteral("stop")));
    expectDraftThenHistory(lines());
}

} // namespace
