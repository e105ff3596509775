// The offline engine end to end through sherpa-onnx, with a stand-in model
// that has SenseVoice's inputs, outputs and metadata and answers with the
// language id it was given ("ZH word") -- nothing for silent audio.
#include "audio/SenseVoiceEngine.h"
#include "data/DataFolder.h"
#include "support/QtPrinters.h"
#include "support/SessionLogFile.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <future>

namespace {

class SenseVoiceStandIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUILLMERE_TEST_DATA_DIR "/make_sensevoice_standin.py"),
                      folder->path()});
        made = python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
               python.exitCode() == 0;
        if (!made) {
            reason = QString::fromLocal8Bit(python.readAllStandardError());
        }
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    void SetUp() override {
        if (!made) {
            GTEST_SKIP() << "the stand-in model needs Debian's python3-onnx: "
                         << reason.toStdString();
        }
        speech = Speech::say(QStringLiteral("Testing one two three."));
        ASSERT_TRUE(speech) << "espeak-ng and sox are needed to synthesise speech";
    }

    static std::shared_ptr<SenseVoiceEngine>
    loaded(const QString& vadModel = TestPaths::vadModel()) {
        auto result =
            SenseVoiceEngine::load(folder->filePath(QStringLiteral("model.int8.onnx")),
                                   folder->filePath(QStringLiteral("tokens.txt")), vadModel)
                .result();
        if (!result) {
            ADD_FAILURE() << result.error().description().toStdString();
            return nullptr;
        }
        return *result;
    }

    QString text(SenseVoiceEngine& engine) { return text(engine, *speech); }

    QString text(SenseVoiceEngine& engine, const std::vector<float>& samples) {
        const auto segments = engine.recognize(samples);
        if (!segments) {
            ADD_FAILURE() << segments.error().description().toStdString();
            return {};
        }
        EXPECT_LE(segments->size(), 1u);
        return segments->empty() ? QStringLiteral("<none>") : segments->front().text;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline bool made = false;
    static inline QString reason;
    std::optional<std::vector<float>> speech;
};

TEST_F(SenseVoiceStandIn, DecodesSpeechAndGivesNothingForSilence) {
    const auto engine = loaded();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->hasDetector());
    engine->setHotwords({QStringLiteral("ignored")});
    EXPECT_EQ(text(*engine), QStringLiteral("AUTO word"));

    const auto quiet = engine->recognize(Speech::silence(1.0));
    ASSERT_TRUE(quiet.has_value());
    EXPECT_TRUE(quiet->empty());
    EXPECT_TRUE(engine->transcribe(*speech, {}).has_value());
}

// The load and every recognition that ran leave a line: how long the load
// took, and each chunk's length, language and inference time, with or
// without text.
TEST_F(SenseVoiceStandIn, LogsItsLoadAndEachRecognition) {
    ASSERT_TRUE(DataFolder::ensureExists());
    const qsizetype before = SessionLogFile::messages().size();
    const auto engine = loaded();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->recognize(Speech::silence(1.0)).has_value());
    engine->setForcedLanguage(QStringLiteral("en"));
    ASSERT_TRUE(engine->recognize(Speech::silence(2.5)).has_value());

    QStringList lines;
    for (const QString& line : SessionLogFile::messagesSince(before)) {
        if (line.startsWith(QStringLiteral("sensevoice"))) {
            lines.append(line);
        }
    }
    const QStringList patterns = {
        QStringLiteral(R"(sensevoice load: \d+\.\d\ds)"),
        QStringLiteral(R"(sensevoice: chunk=1\.0s lang=auto infer=\d+\.\d\ds)"),
        QStringLiteral(R"(sensevoice: chunk=2\.5s lang=en infer=\d+\.\d\ds)"),
    };
    ASSERT_EQ(lines.size(), patterns.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(SessionLogFile::matches(lines[i], patterns[i])) << lines[i].toStdString();
    }
}

// The model only learns a language from the recognizer's configuration, so a
// forced language has to reach it there; an unknown code keeps the current one.
// The recognizer must keep the feature settings the model asked for: with
// samples left unscaled, this quiet speech would look like silence.
TEST_F(SenseVoiceStandIn, PassesTheForcedLanguageToTheModel) {
    const auto engine = loaded();
    ASSERT_NE(engine, nullptr);
    std::vector<float> quiet = *speech;
    for (float& sample : quiet) {
        sample *= 0.02f;
    }
    ASSERT_EQ(text(*engine, quiet), QStringLiteral("AUTO word"));
    struct Step {
        std::optional<QString> language;
        QString text;
    };
    for (const Step& step : {Step{QStringLiteral("zh"), QStringLiteral("ZH word")},
                             Step{QStringLiteral("fr"), QStringLiteral("ZH word")},
                             Step{QStringLiteral("en"), QStringLiteral("EN word")},
                             Step{QStringLiteral("auto"), QStringLiteral("AUTO word")},
                             Step{QStringLiteral("yue"), QStringLiteral("YUE word")},
                             Step{std::nullopt, QStringLiteral("AUTO word")},
                             Step{QString(), QStringLiteral("AUTO word")}}) {
        engine->setForcedLanguage(step.language);
        EXPECT_EQ(text(*engine), step.text) << step.language.value_or("none").toStdString();
        EXPECT_EQ(text(*engine, quiet), step.text);
    }
}

// Both pipelines of a session share the engine: recognitions from two threads
// take turns and each gets its answer.
TEST_F(SenseVoiceStandIn, ServesTwoThreadsAtOnce) {
    const auto engine = loaded();
    ASSERT_NE(engine, nullptr);
    auto caller = [&] {
        std::vector<QString> texts;
        for (int i = 0; i < 5; ++i) {
            const auto segments = engine->recognize(*speech);
            texts.push_back(segments && segments->size() == 1 ? segments->front().text : QString());
        }
        return texts;
    };
    auto a = std::async(std::launch::async, caller);
    auto b = std::async(std::launch::async, caller);
    for (const auto& texts : {a.get(), b.get()}) {
        for (const QString& t : texts) {
            EXPECT_EQ(t, QStringLiteral("AUTO word"));
        }
    }
}

// A recognition whose caller gave up before its turn on the queue is skipped;
// the next one is unaffected.
TEST_F(SenseVoiceStandIn, SkipsARecognitionWhoseCallerHasStopped) {
    const auto engine = loaded();
    ASSERT_NE(engine, nullptr);
    std::stop_source stopped;
    stopped.request_stop();
    const auto skipped = engine->transcribe(*speech, stopped.get_token());
    ASSERT_FALSE(skipped.has_value());
    EXPECT_TRUE(skipped.error().cancelled);

    std::stop_source running;
    const auto heard = engine->transcribe(*speech, running.get_token());
    ASSERT_TRUE(heard.has_value());
    ASSERT_EQ(heard->size(), 1u);
    EXPECT_EQ(heard->front().text, QStringLiteral("AUTO word"));
}

TEST_F(SenseVoiceStandIn, LoadsWithoutADetectorWhenItsModelIsMissing) {
    const auto engine = loaded(QStringLiteral("/nonexistent/ggml-silero-v6.2.0.bin"));
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->hasDetector());
    EXPECT_TRUE(engine->detectSpeech(*speech).empty());
    EXPECT_EQ(text(*engine), QStringLiteral("AUTO word"));
}

} // namespace
