// The live path on the real parts when the recogniser is slow or failing,
// when the session stops right after the last word, and when the other
// party's speech reaches the microphone too.
#include "AppStateTestAccess.h"
#include "SessionEndToEndFixture.h"
#include "app/LiveIntake.h"

namespace {

QString sessionLogText() {
    QFile file(DataFolder::filePath(QStringLiteral("session.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class LiveRecognizerEndToEndTest : public SessionEndToEndTest {
protected:
    // Three utterances with pauses of 0.8 s.
    std::vector<float> threeUtterances() {
        std::vector<float> track;
        for (const char* text :
             {"Please send me the report by Friday.", "Thanks a lot for your help.",
              "We will review the budget again next month."}) {
            Speech::append(track,
                           Speech::say(QString::fromUtf8(text)).value_or(std::vector<float>{}));
            Speech::append(track, Speech::silence(0.8));
        }
        return track;
    }
};

// A recogniser at 0.6 s per second of audio: every utterance is still its
// own line.
TEST_F(LiveRecognizerEndToEndTest, ASlowRecognizerKeepsUtterancesApart) {
    secondsPerSecond = 0.6;
    startRecording();
    ASSERT_TRUE(pulseDaemon()->play(PulseTestDaemon::defaultSink, threeUtterances()));
    ASSERT_TRUE(waitUntil([&] { return lineCount(peer) >= 3; }, 20s))
        << lineCount(peer) << " lines";
    waitUntil([] { return false; }, 2s);
    EXPECT_EQ(lineCount(peer), 3);
    EXPECT_EQ(lineCount(self), 0);
}

// Stopped 0.15 s after the last word: the sentence is recognised and kept.
TEST_F(LiveRecognizerEndToEndTest, AStopRightAfterTheLastWordKeepsIt) {
    secondsPerSecond = 0.3;
    startRecording();
    std::vector<float> track = *peerSpeech;
    Speech::append(track, Speech::silence(0.15));
    ASSERT_TRUE(pulseDaemon()->play(PulseTestDaemon::defaultSink, track));
    state().stop();
    EXPECT_TRUE(state().live()->finishingSpeech());
    ASSERT_TRUE(waitUntil([&] { return !state().live()->finishingSpeech(); }, 12s));
    EXPECT_EQ(lineCount(peer), 1);
}

// An endpoint that answers 500, then one that refuses connections: the
// banner names the trouble, the session log has every failure, and the next
// answer clears the banner.
TEST_F(LiveRecognizerEndToEndTest, AFailingRecognizerIsShownAndLogged) {
    failWith = 500;
    startRecording();
    ASSERT_TRUE(pulseDaemon()->play(PulseTestDaemon::defaultSink, threeUtterances()));
    ASSERT_TRUE(waitUntil([&] { return state().live()->recognizerFailure().has_value(); }, 20s));
    EXPECT_TRUE(state().live()->recognizerFailure()->contains(QStringLiteral("HTTP 500")))
        << state().live()->recognizerFailure()->toStdString();
    EXPECT_TRUE(sessionLogText().contains(QStringLiteral("remote asr error (500): ")));
    EXPECT_EQ(state().session()->phase(), Phase::Running);

    failWith = 0;
    ASSERT_TRUE(pulseDaemon()->play(PulseTestDaemon::defaultSink, withPause(*peerSpeech)));
    ASSERT_TRUE(waitUntil([&] { return !state().live()->recognizerFailure().has_value(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return lineCount(peer) > 0; }, 10s));

    state().stop();
    state().backends()->assignRemoteASRURL(
        QStringLiteral("http://127.0.0.1:%1/v1").arg(LoopbackServer::unusedPort()),
        AppStateTestAccess::key());
    ASSERT_TRUE(waitUntil([&] { return !state().live()->finishingSpeech(); }, 12s));
    startRecording();
    ASSERT_TRUE(pulseDaemon()->play(PulseTestDaemon::defaultSink, threeUtterances()));
    ASSERT_TRUE(waitUntil([&] { return state().live()->recognizerFailure().has_value(); }, 20s));
    EXPECT_TRUE(sessionLogText().contains(QStringLiteral("remote asr error (transport): ")));
}

// The same words on both sides (the speakers heard by the microphone): one
// line, the other party's, even when the microphone's is recognised first
// (here it is played a little ahead, so its end is heard first).
TEST_F(LiveRecognizerEndToEndTest, TheSameSpeechOnBothSidesIsTheOtherPartysLine) {
    sameText = true;
    startRecording();
    const std::vector<float> track = withPause(*peerSpeech);
    std::jthread microphone([&] { pulseDaemon()->play(QStringLiteral("mic_feed"), track); });
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(pulseDaemon()->play(PulseTestDaemon::defaultSink, track));
    microphone.join();
    ASSERT_TRUE(waitUntil(
        [&] { return sessionLogText().contains(QStringLiteral("echo-suppressed: ")); }, 15s))
        << lineCount(peer) << " / " << lineCount(self);
    EXPECT_EQ(lineCount(peer), 1);
    EXPECT_EQ(lineCount(self), 0);
}

} // namespace
