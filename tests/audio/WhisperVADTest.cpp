// The detector on real synthesised speech with known pauses.
#include "audio/WhisperVAD.h"
#include "audio/RemoteASREngine.h"
#include "data/DataFolder.h"
#include "support/SessionLogFile.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <whisper.h>

#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <mutex>

namespace {

struct Utterance {
    const char* voice;
    const char* first;
    const char* second;
};

class DetectorOnSpeech : public ::testing::TestWithParam<Utterance> {};

// 1 s silence, a sentence, 0.5 s, a sentence, 3 s silence: two spans, each
// the speech widened by the 0.1 s padding, give or take 0.15 s.
TEST_P(DetectorOnSpeech, FindsEachSentenceWhereItIs) {
    const Utterance u = GetParam();
    const auto first = Speech::say(QString::fromUtf8(u.first), QString::fromUtf8(u.voice));
    const auto second = Speech::say(QString::fromUtf8(u.second), QString::fromUtf8(u.voice));
    ASSERT_TRUE(first && second) << "espeak-ng and sox are needed to synthesise speech";

    std::vector<float> track = Speech::silence(1.0);
    const auto a = Speech::append(track, *first);
    Speech::append(track, Speech::silence(0.5));
    const auto b = Speech::append(track, *second);
    Speech::append(track, Speech::silence(3.0));

    const auto vad = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(vad, nullptr);
    const std::vector<SpeechSpan> spans = vad->detectSpeech(track);
    ASSERT_EQ(spans.size(), 2u);
    constexpr double pad = 0.1;
    constexpr double tolerance = 0.15;
    EXPECT_NEAR(spans[0].start, a.first - pad, tolerance);
    EXPECT_NEAR(spans[0].end, a.second + pad, tolerance);
    EXPECT_NEAR(spans[1].start, b.first - pad, tolerance);
    EXPECT_NEAR(spans[1].end, b.second + pad, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Voices, DetectorOnSpeech,
                         ::testing::Values(Utterance{"en", "The weather is lovely today.",
                                                     "Let us walk along the river."},
                                           Utterance{"cmn", "今天天气很好。",
                                                     "我们一起去河边散步吧。"}),
                         [](const auto& info) { return std::string(info.param.voice); });

// One line per detection that ran: the buffer's length and the time taken.
TEST(Detector, LogsTheLengthAndTimeOfEachDetection) {
    ASSERT_TRUE(DataFolder::ensureExists());
    const auto vad = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(vad, nullptr);
    const qsizetype before = SessionLogFile::messages().size();
    vad->detectSpeech(Speech::silence(2.5));
    vad->detectSpeech({}); // nothing to detect: no line
    vad->detectSpeech(Speech::silence(1.0));
    const QStringList lines = SessionLogFile::messagesSince(before);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        SessionLogFile::matches(lines[0], QStringLiteral(R"(vad: buf=2\.5s time=\d+\.\d\ds)")))
        << lines[0].toStdString();
    EXPECT_TRUE(
        SessionLogFile::matches(lines[1], QStringLiteral(R"(vad: buf=1\.0s time=\d+\.\d\ds)")))
        << lines[1].toStdString();
}

TEST(Detector, GivesNothingForSilenceOrAnEmptyBuffer) {
    const auto vad = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(vad, nullptr);
    EXPECT_TRUE(vad->detectSpeech(Speech::silence(3.0)).empty());
    EXPECT_TRUE(vad->detectSpeech({}).empty());
    EXPECT_DOUBLE_EQ(WhisperVAD::secondsFromCentiseconds(150), 1.5);
    EXPECT_DOUBLE_EQ(WhisperVAD::secondsFromCentiseconds(420), 4.2);
}

// The pipeline does not ask about a buffer of exact zeros. That is sound
// because, from its reset state, the model never reaches the speech
// threshold on zeros: the probability of each window depends only on the
// windows before it, so every shorter buffer of zeros (a padded last window
// is zeros too) sees a prefix of these probabilities and finds no speech.
TEST(Detector, NeverReachesTheSpeechThresholdOnZeros) {
    const QByteArray model = TestPaths::vadModel().toUtf8();
    whisper_vad_context_params cparams = whisper_vad_default_context_params();
    cparams.n_threads = 1;
    std::unique_ptr<whisper_vad_context, decltype(&whisper_vad_free)> ctx(
        whisper_vad_init_from_file_with_params(model.constData(), cparams), &whisper_vad_free);
    ASSERT_NE(ctx, nullptr);
    const std::vector<float> zeros = Speech::silence(31.0); // more than the pipeline examines
    ASSERT_TRUE(whisper_vad_detect_speech(ctx.get(), zeros.data(), int(zeros.size())));
    const int n = whisper_vad_n_probs(ctx.get());
    ASSERT_EQ(n, int((zeros.size() + 511) / 512));
    const float* probs = whisper_vad_probs(ctx.get());
    const float highest = *std::max_element(probs, probs + n);
    EXPECT_LT(highest, WhisperVAD::detectionParams().threshold);
}

// Two pipelines share one engine: their detections queue on one detector and
// each caller gets the answer for its own samples.
TEST(Detector, ConcurrentCallersGetTheirOwnAnswers) {
    const auto sentence = Speech::say(QStringLiteral("Numbers are easy to say."));
    ASSERT_TRUE(sentence) << "espeak-ng and sox are needed to synthesise speech";
    std::vector<float> early = Speech::silence(0.5);
    Speech::append(early, *sentence);
    Speech::append(early, Speech::silence(1.0));
    std::vector<float> late = Speech::silence(2.5);
    Speech::append(late, *sentence);
    Speech::append(late, Speech::silence(0.5));

    const auto vad = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(vad, nullptr);
    const auto expectedEarly = vad->detectSpeech(early);
    const auto expectedLate = vad->detectSpeech(late);
    ASSERT_FALSE(expectedEarly.empty());
    ASSERT_NE(expectedEarly, expectedLate);

    auto caller = [&](const std::vector<float>& track) {
        std::vector<std::vector<SpeechSpan>> answers;
        for (int i = 0; i < 8; ++i) {
            answers.push_back(vad->detectSpeech(track));
        }
        return answers;
    };
    auto fromEarly = std::async(std::launch::async, caller, std::cref(early));
    auto fromLate = std::async(std::launch::async, caller, std::cref(late));
    for (const auto& spans : fromEarly.get()) {
        EXPECT_EQ(spans, expectedEarly);
    }
    for (const auto& spans : fromLate.get()) {
        EXPECT_EQ(spans, expectedLate);
    }
}

// The library's own lines reach the logging category, from warnings up.
TEST(Detector, RoutesTheLibraryLogIntoItsCategory) {
    static std::mutex mutex;
    static std::vector<QtMsgType> seen;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString&) {
            if (QLatin1String(context.category) == QLatin1String("quillmere.audio.whisper")) {
                std::scoped_lock lock(mutex);
                seen.push_back(type);
            }
        });
    const auto vad = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(vad, nullptr);
    vad->detectSpeech(Speech::silence(1.0));
    {
        std::scoped_lock lock(mutex);
        EXPECT_TRUE(seen.empty()) << "informational lines are not shown by default";
    }
    EXPECT_EQ(WhisperVAD::open(QStringLiteral("/nonexistent/ggml-silero-v6.2.0.bin")), nullptr);
    qInstallMessageHandler(previous);
    std::scoped_lock lock(mutex);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), QtCriticalMsg);
}

// An engine whose detector model does not open still works, without spans.
TEST(Detector, EngineWithoutAWorkingModelFindsNoSpeech) {
    const auto sentence = Speech::say(QStringLiteral("Is anybody listening?"));
    ASSERT_TRUE(sentence) << "espeak-ng and sox are needed to synthesise speech";
    std::vector<float> track = Speech::silence(0.5);
    Speech::append(track, *sentence);
    Speech::append(track, Speech::silence(0.5));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("ggml-silero-v6.2.0.bin"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    for (const QString& path : {dir.filePath(QStringLiteral("missing.bin")), garbage}) {
        EXPECT_EQ(WhisperVAD::open(path), nullptr) << path.toStdString();
        const auto engine =
            RemoteASREngine::create(QStringLiteral("http://127.0.0.1:9/v1"), {}, {}, path);
        ASSERT_TRUE(engine.has_value());
        EXPECT_FALSE((*engine)->hasDetector());
        EXPECT_TRUE((*engine)->detectSpeech(track).empty());
    }
}

} // namespace
