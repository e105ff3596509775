// A combined session on the real parts: both sides in order, a stopped
// session's draft, and a microphone that goes away and comes back.
#include "SessionEndToEndFixture.h"

namespace {

TEST_F(SessionEndToEndTest, BothSidesEndUpInTheTranscriptInOrderAndStoppingLeavesADraft) {
    startRecording();
    EXPECT_EQ(recordStreamCount(), 2);

    ASSERT_TRUE(pulseDaemon()->play(PulseTestDaemon::defaultSink, withPause(*peerSpeech)));
    ASSERT_TRUE(waitUntil([&] { return lineCount(peer) > 0; }, 15s)) << "no line from the other party";
    ASSERT_TRUE(pulseDaemon()->play(QStringLiteral("mic_feed"), withPause(*selfSpeech)));
    ASSERT_TRUE(waitUntil([&] { return lineCount(self) > 0; }, 15s)) << "no line from the microphone";

    const QList<TranscriptLine> lines = state().session()->transcript().lines();
    const auto firstOf = [&](const QString& speaker) {
        return std::find_if(
                   lines.begin(), lines.end(),
                   [&](const TranscriptLine& l) { return Speaker::textOf(l.speaker) == speaker; }) -
               lines.begin();
    };
    EXPECT_LT(firstOf(peer), firstOf(self));
    for (const TranscriptLine& line : lines) {
        EXPECT_TRUE(Speaker::textOf(line.speaker) == peer || Speaker::textOf(line.speaker) == self);
        EXPECT_TRUE(line.text.startsWith(QStringLiteral("第"))) << line.text.toStdString();
    }

    state().stop();
    EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 0; }, 5s)) << "a stream outlived the stop";
    SessionStore::waitForDraftWrites();
    QFile draft(DataFolder::filePath(QStringLiteral("active_draft.json")));
    ASSERT_TRUE(draft.open(QIODevice::ReadOnly)) << "no draft after the stop";
    const auto saved = SavedSession::fromJson(QJsonDocument::fromJson(draft.readAll()).object());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->id, state().session()->currentSessionID());
    ASSERT_EQ(saved->lines.size(), lines.size());
    EXPECT_EQ(saved->lines.front().speaker, lines.front().speaker);
}

TEST_F(SessionEndToEndTest, AMicrophoneThatGoesAwayIsRecoveredWhenItReturnsAndFailsTheSessionWhenNot) {
    startRecording();
    ASSERT_EQ(recordStreamCount(), 2);

    // Unplugged: the capture tries its device three times, then the session
    // drops both streams and waits.
    unloadMicrophone();
    ASSERT_TRUE(waitUntil(
        [&] {
            return state().audioCapture()->microphone() == nullptr &&
                   state().audioCapture()->system() == nullptr;
        },
        10s));
    EXPECT_EQ(state().session()->phase(), Phase::Running);
    EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 0; }, 5s)) << "the system stream was left running";

    // Plugged in again within the wait: it has a new index but the same name.
    loadMicrophone();
    ASSERT_TRUE(waitUntil(
        [&] {
            return state().audioCapture()->microphone() != nullptr &&
                   state().audioCapture()->system() != nullptr;
        },
        10s));
    EXPECT_EQ(state().session()->phase(), Phase::Running);
    EXPECT_EQ(recordStreamCount(), 2);
    ASSERT_TRUE(pulseDaemon()->play(QStringLiteral("mic_feed"), withPause(*selfSpeech)));
    EXPECT_TRUE(waitUntil([&] { return lineCount(self) > 0; }, 15s)) << "the pipelines did not go on";

    // Gone for good: the rebuild fails and says why; nothing records.
    unloadMicrophone();
    ASSERT_TRUE(waitUntil([&] { return state().session()->phase() == Phase::Failed; }, 15s));
    EXPECT_EQ(state().session()->phaseMessage(), QStringLiteral("音频捕获中断：所选麦克风设备已断开，请重新选择。"));
    EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 0; }, 5s));
}

} // namespace
