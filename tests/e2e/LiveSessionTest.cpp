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

// People repeat themselves: the same sentence said twice, two seconds apart,
// after another one. The recogniser answers both alike, and each is a line
// of its own, in the log, the draft and the history. (Played at the
// program's own rate, so that no resampling shifts one repeat against the
// other, and with a buffer that a busy machine does not run dry, so that no
// gap falls into one of them: the recogniser hears the same samples twice.)
TEST_F(LiveSession, ASentenceSaidTwiceInARowIsTwoLines) {
    pauseBetween = 2.0;
    playLatencyMsec = 200;
    const Utterance yes{QStringLiteral("Yes, that is right."), QStringLiteral("en-us"), 160};
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5, {fourSpeakers().at(0), yes, yes}));
    ASSERT_NO_FATAL_FAILURE(addSpeakers());
    ASSERT_NO_FATAL_FAILURE(bringUp({}));
    ASSERT_NO_FATAL_FAILURE(startSession());
    const double playedAt = play();

    run.waitUntil([&] { return lines().size() >= track->spans.size(); }, 20s);
    run.pause(2s);
    const QList<LoggedLine> got = lines();
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(got, playedAt, 10.0));
    // Were the two heard differently (a gap in the sound on a starved
    // machine), the lines above would still be right, only the repeat not
    // put to the test.
    std::cout << "the repeat was heard " << (got[1].text == got[2].text ? "alike" : "differently")
              << '\n';
    EXPECT_TRUE(run.logged(QStringLiteral("unrecognized: ")).isEmpty());

    ASSERT_TRUE(run.command(QStringLiteral("stop")));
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

// The recogniser fails for a moment just as an utterance ends: its upload is
// answered with an error, tried again, and the line takes its place among
// the others; nothing is marked lost.
TEST_F(LiveSession, AFinalThatFailsOnceIsTriedAgainAndKeepsItsPlace) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5));
    ASSERT_NO_FATAL_FAILURE(bringUp({}));
    ASSERT_NO_FATAL_FAILURE(startSession());
    const double playedAt = playWhile([&](double began) {
        // How long after an utterance ends its final reaches the recogniser
        // (the sound server's latency and the pause that ends it), from the
        // first one; the second's is expected as long after its end.
        ASSERT_TRUE(run.waitUntil([&] { return !lines().isEmpty(); }, 20s));
        const auto first = uploadOf(lines().front());
        ASSERT_TRUE(first.has_value());
        const double lag = first->received - (began + track->spans[0].second);
        const double expected = began + track->spans[1].second + lag;
        run.waitUntil([&] { return epochSeconds() >= expected - 0.3; }, 30s);
        EXPECT_TRUE(endpoint.control(std::nullopt, 500));
        run.pause(1300ms);
        EXPECT_TRUE(endpoint.control(std::nullopt, 0));
    });

    run.waitUntil([&] { return lines().size() >= track->spans.size(); }, 20s);
    run.pause(2s);
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(lines(), playedAt, 10.0));
    EXPECT_TRUE(run.logged(QStringLiteral("unrecognized: ")).isEmpty());
    // The failed upload was a final's (as long as an utterance), sent again.
    const auto requests = endpoint.requests();
    const bool retried = std::any_of(requests.begin(), requests.end(), [&](const auto& failed) {
        return failed.status == 500 && failed.audioSeconds > 0.5 * track->length(1) &&
               std::any_of(requests.begin(), requests.end(), [&](const auto& again) {
                   return again.status == 200 && again.received > failed.received &&
                          std::abs(again.audioSeconds - failed.audioSeconds) < 0.01;
               });
    });
    EXPECT_TRUE(retried) << "no final was answered with an error and sent again";
}

// A recogniser as slow as real time, and a stop right after the last words:
// the finals still being recognised, the last one cut at the stop included,
// all arrive and are kept.
TEST_F(LiveSession, AStopWhileASlowRecognizerWorksKeepsEverySentence) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(0.0));
    ASSERT_NO_FATAL_FAILURE(bringUp({.secondsPerSecond = 1.0}));
    ASSERT_NO_FATAL_FAILURE(startSession());
    const double playedAt = play();
    run.pause(150ms);
    ASSERT_TRUE(run.command(QStringLiteral("stop")));

    run.waitUntil([&] { return lines().size() >= track->spans.size(); }, 30s);
    const QList<LoggedLine> got = lines();
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(got, playedAt, 25.0));
    expectDraftThenHistory(got);
}

// Quit half a second after a stop while the last sentence is still being
// recognised: within the quit's budget it is kept, and were there not time
// enough, a line in its place would say so. Nothing goes without a trace.
TEST_F(LiveSession, AQuitWhileTheLastSentenceIsRecognisedLosesNoneWithoutATrace) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(0.0));
    ASSERT_NO_FATAL_FAILURE(bringUp({.secondsPerSecond = 0.6}));
    ASSERT_NO_FATAL_FAILURE(startSession());
    play();
    run.pause(150ms);
    ASSERT_TRUE(run.command(QStringLiteral("stop")));
    run.pause(500ms);
    ASSERT_TRUE(run.quit()) << "the program did not end on SIGTERM";

    const QList<SavedSession> history = ProgramRun::history();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.front().lines.size(), track->spans.size())
        << "an utterance is neither a line nor marked as lost";
    EXPECT_TRUE(run.logged(QStringLiteral("quit: the last speech")).isEmpty());
    for (const SavedSession::Line& line : history.front().lines) {
        std::cout << (line.unrecognized ? "marked: " : "line: ") << line.text.toStdString() << '\n';
    }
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
