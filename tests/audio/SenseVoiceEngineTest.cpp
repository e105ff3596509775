// The offline engine: every load failure for real, and decoding when a real
// SenseVoice model is at hand.
#include "audio/SenseVoiceEngine.h"
#include "support/QtPrinters.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString expectedMessage =
    QStringLiteral("语音识别模型文件缺失或损坏（model.int8.onnx），请重新安装完整应用包。");

bool writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

class SenseVoiceLoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        model = dir.filePath(QStringLiteral("model.int8.onnx"));
        tokens = dir.filePath(QStringLiteral("tokens.txt"));
    }

    void expectLoadFailed() {
        const SenseVoiceEngine::LoadResult result =
            SenseVoiceEngine::load(model, tokens, TestPaths::vadModel()).result();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, SenseVoiceEngine::EngineError::Kind::ModelLoadFailed);
        EXPECT_EQ(result.error().modelPath, model);
        EXPECT_EQ(result.error().description(), expectedMessage);
    }

    QTemporaryDir dir;
    QString model;
    QString tokens;
    const QByteArray goodTokens = "<unk> 0\n<s> 1\n</s> 2\n";
};

TEST_F(SenseVoiceLoad, FailsWithoutTheModelFile) {
    ASSERT_TRUE(writeFile(tokens, goodTokens));
    expectLoadFailed();
}

// The message names the model file even when the token table is missing.
TEST_F(SenseVoiceLoad, FailsWithoutTheTokensFileNamingTheModel) {
    ASSERT_TRUE(writeFile(model, QByteArray(1024, '\x7f')));
    expectLoadFailed();
}

TEST_F(SenseVoiceLoad, FailsWhenTheModelPathIsAFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("model.int8.onnx")));
    ASSERT_TRUE(writeFile(tokens, goodTokens));
    expectLoadFailed();
}

// The runtime throws on a file that is not a model; that must come back as a
// load failure, not end the program.
TEST_F(SenseVoiceLoad, FailsOnABrokenModelFile) {
    ASSERT_TRUE(writeFile(tokens, goodTokens));
    for (const QByteArray& contents :
         {QByteArray(), QByteArray(4096, '\0'), QByteArray("not an onnx model at all\n")}) {
        ASSERT_TRUE(writeFile(model, contents));
        expectLoadFailed();
    }
}

// The library would end the process on a table like this one.
TEST_F(SenseVoiceLoad, FailsOnABrokenTokensFile) {
    ASSERT_TRUE(writeFile(model, QByteArray("not an onnx model at all\n")));
    ASSERT_TRUE(writeFile(tokens, "<unk> 0\nthree fields here\n"));
    expectLoadFailed();
}

// Decoding real speech needs the model, which this machine cannot download.
class SenseVoiceModel : public ::testing::Test {
protected:
    void SetUp() override {
        const QString folder = qEnvironmentVariable("QUILLMERE_SENSEVOICE_MODEL_DIR");
        if (folder.isEmpty()) {
            GTEST_SKIP() << "set QUILLMERE_SENSEVOICE_MODEL_DIR to a folder with model.int8.onnx "
                            "and tokens.txt to decode real speech";
        }
        model = QDir(folder).filePath(QStringLiteral("model.int8.onnx"));
        tokens = QDir(folder).filePath(QStringLiteral("tokens.txt"));
    }

    std::shared_ptr<SenseVoiceEngine> loaded(const QString& vadModel = TestPaths::vadModel()) {
        auto result = SenseVoiceEngine::load(model, tokens, vadModel).result();
        if (!result) {
            ADD_FAILURE() << result.error().description().toStdString();
            return nullptr;
        }
        return *result;
    }

    QString text(SenseVoiceEngine& engine, const std::vector<float>& samples) {
        const auto segments = engine.recognize(samples);
        if (!segments) {
            ADD_FAILURE() << segments.error().description().toStdString();
            return {};
        }
        EXPECT_LE(segments->size(), 1u);
        return segments->empty() ? QString() : segments->front().text;
    }

    QString model;
    QString tokens;
};

TEST_F(SenseVoiceModel, RecognisesEnglishAndMandarin) {
    const auto english = Speech::say(QStringLiteral("The weather is lovely today."));
    const auto mandarin = Speech::say(QStringLiteral("今天天气很好。"), QStringLiteral("cmn"));
    ASSERT_TRUE(english && mandarin) << "espeak-ng and sox are needed to synthesise speech";
    const auto engine = loaded();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->hasDetector());
    engine->setHotwords({QStringLiteral("ignored")});

    EXPECT_TRUE(text(*engine, *english).contains(QStringLiteral("weather"), Qt::CaseInsensitive));
    EXPECT_TRUE(text(*engine, *mandarin).contains(QStringLiteral("天气")));
    EXPECT_FALSE(engine->detectSpeech(*english).empty());

    // Silence gives no segment rather than an empty one.
    const auto quiet = engine->recognize(Speech::silence(1.0));
    ASSERT_TRUE(quiet.has_value());
    for (const ASRSegment& segment : *quiet) {
        EXPECT_FALSE(segment.text.trimmed().isEmpty());
    }
}

// A forced language rebuilds the recognizer for it; one the model does not
// know leaves the current recognizer working.
TEST_F(SenseVoiceModel, FollowsTheForcedLanguage) {
    const auto mandarin = Speech::say(QStringLiteral("今天天气很好。"), QStringLiteral("cmn"));
    const auto english = Speech::say(QStringLiteral("The weather is lovely today."));
    ASSERT_TRUE(english && mandarin) << "espeak-ng and sox are needed to synthesise speech";
    const auto engine = loaded();
    ASSERT_NE(engine, nullptr);

    engine->setForcedLanguage(QStringLiteral("zh"));
    EXPECT_TRUE(text(*engine, *mandarin).contains(QStringLiteral("天气")));
    engine->setForcedLanguage(QStringLiteral("fr"));
    EXPECT_TRUE(text(*engine, *mandarin).contains(QStringLiteral("天气")));
    engine->setForcedLanguage(QStringLiteral("en"));
    EXPECT_TRUE(text(*engine, *english).contains(QStringLiteral("weather"), Qt::CaseInsensitive));
    engine->setForcedLanguage(std::nullopt);
    EXPECT_TRUE(text(*engine, *english).contains(QStringLiteral("weather"), Qt::CaseInsensitive));
}

} // namespace
