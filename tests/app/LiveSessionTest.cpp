// The live path through the application state on fakes: a stop keeps what
// was said, a recogniser that keeps failing shows, and a microphone line
// waits for the other party's side before the echo rule judges it.
#include "SessionTestSupport.h"
#include "app/LiveIntake.h"
#include "support/QtPrinters.h"
#include "support/SessionLogFile.h"

#include "data/SessionStore.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using Phase = AppState::Phase;
using Recognition = TranscriptionPipeline::Recognition;

const AudioSource combined = AudioSource::systemAndMic(QStringLiteral("usb-mic"));

// Finds speech over the whole of every buffer but its last tenth of a
// second (so a running step never cuts: the speech goes on), and answers
// each recognition with `text` once its gate is open.
class HeldEngine final : public ASREngine {
public:
    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override {
        const double secs = double(samples.size()) / 16000.0;
        return {{0.05, std::max(0.05, secs - 0.1)}};
    }
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float>,
                                                             std::stop_token stop) override {
        gate.pass();
        if (stop.stop_requested()) {
            return std::unexpected(Error{.message = QStringLiteral("已取消"), .cancelled = true});
        }
        ++recognitions;
        return std::vector<ASRSegment>{{text, 0.0f, {}}};
    }
    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

    TestGate gate;
    QString text = QStringLiteral("最后一句话");
    std::atomic<int> recognitions = 0;
};

class LiveSessionTest : public SessionTest {
protected:
    // A system-audio session on a HeldEngine, with `seconds` of speech in
    // the ring, stopped at once.
    void speakAndStop(double seconds) {
        make();
        harness.recognizers->nextRemote = engine;
        startSession(AudioSource::system());
        state().workers().ring->write(std::vector<float>(std::size_t(seconds * 16000), 0.1f));
        state().stop();
    }

    QStringList texts() {
        QStringList out;
        for (const TranscriptLine& line : state().session()->transcript().lines()) {
            out.append(line.text);
        }
        return out;
    }

    std::shared_ptr<HeldEngine> engine = std::make_shared<HeldEngine>();
};

// Stop 0.1 s after the last word: the sentence is still recognised and
// appended, while the panel says it is being finished.
TEST_F(LiveSessionTest, AStopKeepsTheLastSentence) {
    engine->gate.close();
    speakAndStop(2.0);
    EXPECT_EQ(state().session()->phase(), Phase::Idle);
    EXPECT_TRUE(state().live()->finishingSpeech());
    EXPECT_TRUE(state().session()->transcript().isEmpty());

    engine->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !state().live()->finishingSpeech(); }));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("最后一句话")});
    EXPECT_TRUE(state().session()->draftDirty());
}

// The session was archived (a new one opened) while its last sentence was
// still being recognised: the sentence goes into the archived session's
// file, never into the new session.
TEST_F(LiveSessionTest, TheLastSentenceOfAnArchivedSessionStaysWithIt) {
    engine->gate.close();
    speakAndStop(2.0);
    state().session()->transcript().append(
        TranscriptLine{.text = QStringLiteral("第一句"), .date = harness.now});
    const QUuid archived = state().session()->currentSessionID();
    state().newSession();
    ASSERT_NE(state().session()->currentSessionID(), archived);

    engine->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !state().live()->finishingSpeech(); }));
    EXPECT_TRUE(state().session()->transcript().isEmpty());
    const QList<SavedSession> stored = SessionStore::loadAll();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, archived);
    ASSERT_EQ(stored.first().lines.size(), 2);
    EXPECT_EQ(stored.first().lines.last().text, QStringLiteral("最后一句话"));
}

// A quit right after the stop waits (within its budget) for the last
// sentence and archives it with the session.
TEST_F(LiveSessionTest, AQuitArchivesTheLastSentence) {
    engine->gate.close();
    speakAndStop(2.0);
    std::jthread opener([this] {
        std::this_thread::sleep_for(300ms);
        engine->gate.open();
    });
    state().handleTermination();
    const QList<SavedSession> stored = SessionStore::loadAll();
    ASSERT_EQ(stored.size(), 1);
    ASSERT_EQ(stored.first().lines.size(), 1);
    EXPECT_EQ(stored.first().lines.first().text, QStringLiteral("最后一句话"));
    EXPECT_FALSE(state().live()->finishingSpeech());
}

// A quit whose budget runs out before the last sentence is recognised: the
// archived session says where speech was lost and why, instead of ending
// silently short, and the log names the quit's budget, not the stop's; the
// quit still keeps to its budget.
TEST_F(LiveSessionTest, AQuitThatCannotWaitMarksTheLostSpeechInTheArchive) {
    engine->gate.close();
    speakAndStop(2.0);
    const qsizetype logged = SessionLogFile::messages().size();
    QElapsedTimer timer;
    timer.start();
    state().handleTermination();
    EXPECT_LT(timer.elapsed(), 3500);
    engine->gate.open();

    const QList<SavedSession> stored = SessionStore::loadAll();
    ASSERT_EQ(stored.size(), 1);
    ASSERT_EQ(stored.first().lines.size(), 1);
    const SavedSession::Line& marker = stored.first().lines.first();
    EXPECT_TRUE(marker.unrecognized);
    EXPECT_TRUE(marker.text.startsWith(QStringLiteral("（")));
    EXPECT_TRUE(marker.text.endsWith(QStringLiteral("的语音未能识别：退出时仍未识别完）")))
        << marker.text.toStdString();
    EXPECT_EQ(engine->recognitions, 0);
    QStringList dropped;
    for (const QString& message : SessionLogFile::messagesSince(logged)) {
        if (message.contains(QStringLiteral("of speech dropped"))) {
            dropped.append(message);
        }
    }
    ASSERT_EQ(dropped.size(), 1) << dropped.join(QLatin1Char('\n')).toStdString();
    // The quit's budget is what the exit's three seconds leave the speech.
    EXPECT_TRUE(SessionLogFile::matches(
        dropped.front(),
        QStringLiteral(R"(quit: \d+\.\ds of speech dropped, not recognised within the quit's [0-2]\.\ds)")))
        << dropped.front().toStdString();
}

// Speech a pipeline gave up becomes a line of its own in its place: it says
// when and why, waits for no correction and feeds no term explainer, and
// the band counts it until the user closes the news.
TEST_F(LiveSessionTest, LostSpeechLeavesALineInItsPlaceAndIsCounted) {
    make();
    startSession(AudioSource::system());
    const auto now = CaptureSpan::Clock::now();
    const TranscriptionPipeline::Unrecognized lost{
        .why = TranscriptionPipeline::Unrecognized::Why::Failed,
        .error = QStringLiteral("远程 ASR 服务返回错误（HTTP 500）：upstream timed out"),
        .spoken = {now - 6s, now - 1s},
        .seconds = 5.0};
    state().live()->handleLostSpeech(Speaker::Kind::None, lost);
    ASSERT_EQ(state().session()->transcript().count(), 1);
    const TranscriptLine line = state().session()->transcript().at(0);
    EXPECT_TRUE(line.unrecognized);
    EXPECT_FALSE(line.pendingCorrection);
    // When it was said, on the wall clock, to the second.
    const QRegularExpression marker(
        QStringLiteral("^（(\\d\\d:\\d\\d:\\d\\d)–(\\d\\d:\\d\\d:\\d\\d) 的语音未能识别：远程 ASR "
                       "服务返回错误（HTTP 500）：upstream timed out）$"));
    const QRegularExpressionMatch match = marker.match(line.text);
    ASSERT_TRUE(match.hasMatch()) << line.text.toStdString();
    const QTime from = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss"));
    const QTime said = harness.now.addSecs(-6).toLocalTime().time();
    EXPECT_LE(std::abs(from.secsTo(said)), 1);
    EXPECT_EQ(from.secsTo(QTime::fromString(match.captured(2), QStringLiteral("HH:mm:ss"))), 5);
    EXPECT_TRUE(state().session()->draftDirty());
    EXPECT_EQ(state().live()->lostSpeech(), 1);
    EXPECT_FALSE(state().live()->recognizerFailure()) << "one give-up is no failing recogniser";
    EXPECT_FALSE(state().correction()->mayRewrite(line));

    state().live()->handleLostSpeech(Speaker::Kind::None, lost);
    EXPECT_EQ(state().live()->lostSpeech(), 2);
    state().live()->dismissLostSpeech();
    EXPECT_EQ(state().live()->lostSpeech(), 0);
    EXPECT_EQ(state().session()->transcript().count(), 2) << "closing the news keeps the lines";
}

// Three failures in a row, or one failure after 10 s without an answer,
// show the recogniser's trouble with its own words; the next answer clears it.
TEST_F(LiveSessionTest, ARecognizerThatKeepsFailingShowsUntilItAnswers) {
    AppState& s = make();
    const Recognition started{.kind = Recognition::Kind::Started};
    const auto failed = [](const char* error) {
        return Recognition{.kind = Recognition::Kind::Failed, .error = QString::fromUtf8(error)};
    };
    const Recognition recognized{.kind = Recognition::Kind::Recognized};

    for (int i = 0; i < 2; ++i) {
        s.live()->handleRecognition(started);
        s.live()->handleRecognition(failed("远程 ASR 服务返回错误（HTTP 500）：boom"));
    }
    EXPECT_FALSE(s.live()->recognizerFailure());
    s.live()->handleRecognition(started);
    s.live()->handleRecognition(failed("无法连接服务器"));
    EXPECT_EQ(s.live()->recognizerFailure(), QStringLiteral("无法连接服务器"));
    s.live()->handleRecognition(started);
    s.live()->handleRecognition(recognized);
    EXPECT_FALSE(s.live()->recognizerFailure());

    // A cancelled interim is no failure, and an answer resets the count.
    s.live()->handleRecognition(started);
    s.live()->handleRecognition(failed("请求超时"));
    s.live()->handleRecognition(Recognition{.kind = Recognition::Kind::Cancelled});
    harness.advance(9.9);
    s.live()->handleRecognition(started);
    EXPECT_FALSE(s.live()->recognizerFailure());
    harness.advance(0.1);
    s.live()->handleRecognition(started);
    EXPECT_EQ(s.live()->recognizerFailure(), QStringLiteral("请求超时"));

    // A slow recogniser that has not failed is not failing.
    s.live()->handleRecognition(recognized);
    s.live()->handleRecognition(started);
    harness.advance(30);
    s.live()->handleRecognition(started);
    EXPECT_FALSE(s.live()->recognizerFailure());
}

// In the combined mode a microphone line waits for the other party's side:
// their line for the same words, recognised later, still makes it an echo;
// with nothing from them it is taken once their side has caught up, or at
// the latest after the echo window.
TEST_F(LiveSessionTest, AMicrophoneLineWaitsForTheOtherSide) {
    make();
    startSession(combined);
    const auto now = CaptureSpan::Clock::now();
    const CaptureSpan spoken{now - 3s, now - 1s};
    const QString words = QStringLiteral("我们下周发布新版本");

    state().live()->handleFinalText(words, {}, Speaker::Kind::Self, spoken);
    EXPECT_TRUE(state().session()->transcript().isEmpty()) << "taken before the other side caught up";
    state().live()->handleFinalText(words, {}, Speaker::Kind::Peer,
                                    CaptureSpan{now - 3050ms, now - 1050ms});
    // The other side's report after its line, as its pipeline sends it.
    state().live()->handlePeerProgress({.settledUntil = now - 900ms});
    EXPECT_EQ(texts(), QStringList{words});
    EXPECT_EQ(state().session()->transcript().at(0).speaker.kind, Speaker::Kind::Peer);

    const QString own = QStringLiteral("好的我这边没问题");
    const CaptureSpan later{now - 500ms, now};
    state().live()->handleFinalText(own, {}, Speaker::Kind::Self, later);
    EXPECT_EQ(state().session()->transcript().count(), 1);
    state().live()->handlePeerProgress({.settledUntil = later.last});
    EXPECT_EQ(texts(), (QStringList{words, own}));

    const QString late = QStringLiteral("那我们周五再对一下");
    const auto heardAt = CaptureSpan::Clock::now();
    state().live()->handleFinalText(late, {}, Speaker::Kind::Self,
                                    CaptureSpan{heardAt, heardAt + 1s});
    EXPECT_EQ(state().session()->transcript().count(), 2);
    ASSERT_TRUE(waitUntil([&] { return state().session()->transcript().count() == 3; }, 6000));
    EXPECT_GE(CaptureSpan::Clock::now() - heardAt, 3900ms);
}

// A start that could not make its engine says so, for the banner to offer
// the engine's settings; a failed capture does not.
TEST_F(LiveSessionTest, AFailedStartTellsWhetherTheEngineWasAtFault) {
    AppState& s = make();
    harness.recognizers->nextRemote = std::unexpected(QStringLiteral("自定义 ASR 服务地址未填写"));
    startAndWait();
    EXPECT_EQ(s.session()->phase(), Phase::Failed);
    EXPECT_TRUE(s.session()->engineStartFailed());

    harness.recognizers->nextRemote.reset();
    harness.captures->systemStartError = QStringLiteral("找不到可捕获的声音输出");
    startAndWait();
    EXPECT_EQ(s.session()->phase(), Phase::Failed);
    EXPECT_FALSE(s.session()->engineStartFailed());
}

} // namespace
