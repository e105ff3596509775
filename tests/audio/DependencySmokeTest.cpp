// The two native dependencies, linked and exercised for real.
#include "audio/SherpaOnnxApi.h"
#include "audio/WhisperVAD.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <whisper.h>

#include <QFileInfo>

#include <memory>

TEST(WhisperDetector, FindsTwoUtterancesAroundAOneSecondPause) {
    const auto first = Speech::say(QStringLiteral("The weather is lovely today."));
    const auto second = Speech::say(QStringLiteral("Let us walk along the river."));
    ASSERT_TRUE(first && second) << "espeak-ng and sox are needed to synthesise speech";

    std::vector<float> track = Speech::silence(0.5);
    const auto a = Speech::append(track, *first);
    Speech::append(track, Speech::silence(1.0));
    const auto b = Speech::append(track, *second);
    Speech::append(track, Speech::silence(1.0));

    const QByteArray model = TestPaths::vadModel().toUtf8();
    ASSERT_TRUE(QFileInfo::exists(TestPaths::vadModel())) << model.constData();
    whisper_vad_context_params cparams = whisper_vad_default_context_params();
    cparams.n_threads = 1;
    std::unique_ptr<whisper_vad_context, decltype(&whisper_vad_free)> ctx(
        whisper_vad_init_from_file_with_params(model.constData(), cparams), &whisper_vad_free);
    ASSERT_NE(ctx, nullptr);

    const whisper_vad_params params = WhisperVAD::detectionParams();
    std::unique_ptr<whisper_vad_segments, decltype(&whisper_vad_free_segments)> segments(
        whisper_vad_segments_from_samples(ctx.get(), params, track.data(), int(track.size())),
        &whisper_vad_free_segments);
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(whisper_vad_segments_n_segments(segments.get()), 2);

    // Times come back in hundredths of a second; the padding widens each span.
    const double s0 = whisper_vad_segments_get_segment_t0(segments.get(), 0) / 100.0;
    const double e0 = whisper_vad_segments_get_segment_t1(segments.get(), 0) / 100.0;
    const double s1 = whisper_vad_segments_get_segment_t0(segments.get(), 1) / 100.0;
    const double e1 = whisper_vad_segments_get_segment_t1(segments.get(), 1) / 100.0;
    EXPECT_NEAR(s0, a.first, 0.25);
    EXPECT_NEAR(e0, a.second, 0.25);
    EXPECT_NEAR(s1, b.first, 0.25);
    EXPECT_NEAR(e1, b.second, 0.25);
}

TEST(SherpaOnnx, ReportsItsRelease) {
    EXPECT_STREQ(SherpaOnnxGetVersionStr(), "1.13.4");
}

TEST(SherpaOnnx, RefusesARecognizerWhoseFilesDoNotExist) {
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = 16000;
    config.feat_config.feature_dim = 80;
    config.model_config.sense_voice.model = "/nonexistent/sensevoice/model.int8.onnx";
    config.model_config.tokens = "/nonexistent/sensevoice/tokens.txt";
    config.model_config.num_threads = 1;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    const SherpaOnnxOfflineRecognizer* recognizer = SherpaOnnxCreateOfflineRecognizer(&config);
    EXPECT_EQ(recognizer, nullptr);
    if (recognizer != nullptr) {
        SherpaOnnxDestroyOfflineRecognizer(recognizer);
    }
}
