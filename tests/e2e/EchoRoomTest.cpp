// Both sources in a room: the microphone hears the speakers as a real one
// does, quieter and a moment late, and between the other party's sentences
// the user says sentences of their own. The other party is kept once, under
// "对方"; the user's sentences are kept under "我"; the echo is shown nowhere.
#include "e2e/LiveSessionFixture.h"

using namespace std::chrono_literals;

namespace {

class EchoRoom : public LiveSessionFixture {
protected:
    // Speakers (the default output) and a room whose sound the microphone
    // records: what the speakers play reaches the room through a loopback
    // 60 ms late at 0.35 times its level; what the user says is played into
    // the room directly.
    void addSpeakersAndARoomTheMicrophoneHears() {
        ASSERT_NO_FATAL_FAILURE(addSpeakers());
        ASSERT_NO_FATAL_FAILURE(addOutput(QStringLiteral("room")));
        ASSERT_NO_FATAL_FAILURE(addMicrophoneRecording(QStringLiteral("room.monitor")));
        ASSERT_GE(pulseDaemon()->loadModule(QStringLiteral("module-loopback"),
                                            {QStringLiteral("source=speakers.monitor"),
                                             QStringLiteral("sink=room"),
                                             QStringLiteral("latency_msec=60")}),
                  0);
        // The loopback is the only stream playing yet; a linear factor.
        const auto inputs = pulseDaemon()->pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        ASSERT_TRUE(inputs.has_value());
        const QString loopback = inputs->section(QLatin1Char('\t'), 0, 0).trimmed();
        ASSERT_FALSE(loopback.isEmpty()) << inputs->toStdString();
        ASSERT_TRUE(pulseDaemon()->pactl(
            {QStringLiteral("set-sink-input-volume"), loopback, QStringLiteral("0.35")}));
    }

    // The other party's three sentences with long pauses, and the user's
    // two, each in a pause, a second after the other party stopped.
    void makeConversation() {
        const double pause = 5.0;
        track = SpeechTrack::make(
            {
                {QStringLiteral("The meeting starts with the deployment plan for next week."),
                 QStringLiteral("en-gb+f3"), 150},
                {QStringLiteral("Please send me the quarterly report before Friday."),
                 QStringLiteral("en-gb-scotland"), 190},
                {QStringLiteral("After that we go through the open questions from the customer "
                                "workshop one by one."),
                 QStringLiteral("en-us+m3"), 175},
            },
            0.5, pause, 1.5);
        ASSERT_TRUE(track.has_value()) << "espeak-ng or sox failed";
        own.assign(track->samples.size(), 0.0f);
        const std::optional<std::vector<float>> said[] = {
            Speech::say(QStringLiteral("Good morning everyone."), QStringLiteral("en-us"), 160),
            Speech::say(QStringLiteral("I will write the summary tonight."),
                        QStringLiteral("en-us"), 160),
        };
        for (std::size_t i = 0; i < std::size(said); ++i) {
            ASSERT_TRUE(said[i].has_value()) << "espeak-ng or sox failed";
            const double from = track->spans[qsizetype(i)].second + 1.0;
            ASSERT_LT(from + double(said[i]->size()) / Speech::sampleRate + 1.0,
                      track->spans[qsizetype(i) + 1].first);
            std::copy(said[i]->begin(), said[i]->end(),
                      own.begin() + std::ptrdiff_t(from * Speech::sampleRate));
            ownSpans.append({from, from + double(said[i]->size()) / Speech::sampleRate});
        }
    }

    std::vector<float> own;
    QList<std::pair<double, double>> ownSpans;
};

TEST_F(EchoRoom, TheOtherPartyIsKeptOnceAndTheUsersOwnSentencesAsTheirs) {
    ASSERT_NO_FATAL_FAILURE(makeConversation());
    ASSERT_NO_FATAL_FAILURE(addSpeakersAndARoomTheMicrophoneHears());
    ASSERT_NO_FATAL_FAILURE(startSessionOfBothSources());

    const std::unique_ptr<QProcess> user = pulseDaemon()->startPlaying(QStringLiteral("room"), own);
    ASSERT_NE(user, nullptr) << "paplay did not start";
    const double playedAt = play();

    run.waitUntil(
        [&] {
            const Sides sides = linesBySide();
            return sides.peer.size() >= track->spans.size() && sides.self.size() >= ownSpans.size();
        },
        20s);
    // An echo kept would show a moment later.
    run.pause(4s);
    const Sides got = linesBySide();
    std::cout << "lines: " << describe(lines()) << "; echoes dropped by their text: "
              << run.logged(QStringLiteral("echo-suppressed: ")).size() << '\n';

    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(got.peer, playedAt, 10.0));
    // Each of the user's sentences, and nothing else, under "我": an echo
    // would be a line too many.
    ASSERT_EQ(got.self.size(), ownSpans.size()) << describe(got.self);
    for (qsizetype i = 0; i < got.self.size(); ++i) {
        const LoggedLine& line = got.self[i];
        SCOPED_TRACE("own line " + std::to_string(i + 1) + ": " + line.text.toStdString());
        EXPECT_EQ(line.speaker, QStringLiteral("我"));
        const auto upload = uploadOf(line);
        ASSERT_TRUE(upload.has_value());
        const double spoken = ownSpans[i].second - ownSpans[i].first;
        EXPECT_GT(upload->audioSeconds, 0.5 * spoken);
        EXPECT_LT(upload->audioSeconds, spoken + 0.9);
        EXPECT_GT(line.seenAt, playedAt + ownSpans[i].second - 0.3);
        EXPECT_LT(line.seenAt, playedAt + ownSpans[i].second + 10.0);
    }

    ASSERT_TRUE(run.command(QStringLiteral("stop")));
    expectDraftThenHistory(lines());
}

} // namespace
