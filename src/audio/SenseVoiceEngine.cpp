#include "audio/SenseVoiceEngine.h"

#include "audio/SenseVoiceTokens.h"
#include "audio/SherpaOnnxApi.h"
#include "audio/SpeechLogging.h"
#include "data/SessionLog.h"
#include "platform/LongJobs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <exception>

namespace {

constexpr int sampleRate = 16000;
const QString autoLanguage = QStringLiteral("auto");

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

SenseVoiceEngine::EngineError loadFailed(const QString& modelPath) {
    return {SenseVoiceEngine::EngineError::Kind::ModelLoadFailed, modelPath};
}

// sherpa-onnx ends the process on a token table it cannot parse, so the
// table is checked here first.
bool tokensAreUsable(const QString& tokensPath) {
    QFile file(tokensPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSpeech) << "token table cannot be read:" << tokensPath;
        return false;
    }
    if (const auto bad = SenseVoiceTokens::firstBadLine(file.readAll())) {
        qCWarning(lcSpeech) << "token table is damaged at line" << *bad << "of" << tokensPath;
        return false;
    }
    return true;
}

struct StreamDeleter {
    void operator()(const SherpaOnnxOfflineStream* stream) const {
        SherpaOnnxDestroyOfflineStream(stream);
    }
};
struct ResultDeleter {
    void operator()(const SherpaOnnxOfflineRecognizerResult* result) const {
        SherpaOnnxDestroyOfflineRecognizerResult(result);
    }
};

} // namespace

QString SenseVoiceEngine::EngineError::description() const {
    switch (kind) {
    case Kind::ModelLoadFailed:
        return QStringLiteral("语音识别模型文件缺失或损坏（%1），请重新安装完整应用包。")
            .arg(QFileInfo(modelPath).fileName());
    case Kind::NotLoaded:
        return QStringLiteral("模型未加载");
    case Kind::InferenceFailed:
        break;
    }
    return QStringLiteral("语音识别失败");
}

void SenseVoiceEngine::RecognizerDeleter::operator()(
    const SherpaOnnxOfflineRecognizer* recognizer) const {
    SherpaOnnxDestroyOfflineRecognizer(recognizer);
}

SenseVoiceEngine::SenseVoiceEngine(Recognizer recognizer, QString modelPath, QString tokensPath,
                                   std::unique_ptr<WhisperVAD> vad)
    : rec_(std::move(recognizer)), modelPath_(std::move(modelPath)),
      tokensPath_(std::move(tokensPath)), vad_(std::move(vad)) {}

SenseVoiceEngine::~SenseVoiceEngine() {
    closing_ = true;
    // The queue, going first, still runs what was submitted.
}

QFuture<SenseVoiceEngine::LoadResult> SenseVoiceEngine::load(const QString& modelPath,
                                                             const QString& tokensPath,
                                                             const QString& vadModelPath) {
    return LongJobs::run([=] { return loadNow(modelPath, tokensPath, vadModelPath); });
}

SenseVoiceEngine::LoadResult SenseVoiceEngine::loadNow(const QString& modelPath,
                                                       const QString& tokensPath,
                                                       const QString& vadModelPath) {
    if (!QFileInfo(modelPath).isFile() || !QFileInfo(tokensPath).isFile()) {
        return std::unexpected(loadFailed(modelPath));
    }
    if (!tokensAreUsable(tokensPath)) {
        return std::unexpected(loadFailed(modelPath));
    }
    QElapsedTimer timer;
    timer.start();
    Recognizer recognizer = createRecognizer(modelPath, tokensPath, autoLanguage);
    if (!recognizer) {
        return std::unexpected(loadFailed(modelPath));
    }
    sessionLog(QString::asprintf("sensevoice load: %.2fs", seconds(timer)));

    std::unique_ptr<WhisperVAD> vad = WhisperVAD::open(vadModelPath);
    return std::shared_ptr<SenseVoiceEngine>(
        new SenseVoiceEngine(std::move(recognizer), modelPath, tokensPath, std::move(vad)));
}

SenseVoiceEngine::Recognizer SenseVoiceEngine::createRecognizer(const QString& modelPath,
                                                                const QString& tokensPath,
                                                                const QString& language) {
    // Copies that live until the library has taken what it needs.
    const QByteArray model = QFile::encodeName(modelPath);
    const QByteArray tokens = QFile::encodeName(tokensPath);
    const QByteArray lang = language.toUtf8();

    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = sampleRate;
    config.feat_config.feature_dim = 80;
    config.model_config.sense_voice.model = model.constData();
    config.model_config.sense_voice.language = lang.constData();
    config.model_config.sense_voice.use_itn = 1;
    config.model_config.tokens = tokens.constData();
    config.model_config.num_threads = 4;
    config.model_config.debug = 0;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";

    // The C API does not catch what onnxruntime throws for a file that is not
    // a model; it must not reach the rest of the program.
    try {
        return Recognizer(SherpaOnnxCreateOfflineRecognizer(&config));
    } catch (const std::exception& e) {
        qCWarning(lcSpeech) << "speech model refused:" << modelPath << e.what();
    } catch (...) {
        qCWarning(lcSpeech) << "speech model refused:" << modelPath;
    }
    return nullptr;
}

std::vector<SpeechSpan> SenseVoiceEngine::detectSpeech(std::span<const float> samples) {
    return vad_ ? vad_->detectSpeech(samples) : std::vector<SpeechSpan>{};
}

std::unique_ptr<SpeechStream> SenseVoiceEngine::openSpeechStream() {
    return vad_ ? vad_->openStream() : nullptr;
}

std::expected<std::vector<ASRSegment>, ASREngine::Error>
SenseVoiceEngine::transcribe(std::span<const float> samples, std::stop_token stop) {
    // A decode cannot be interrupted, but one still waiting for its turn is
    // skipped once its caller has given up; the check runs when the turn comes.
    // The caller waits, so the samples outlive the job.
    using Outcome = std::optional<std::expected<std::vector<ASRSegment>, EngineError>>;
    Outcome result = queue_
                         .submit([this, samples, stop]() -> Outcome {
                             if (stop.stop_requested()) {
                                 return std::nullopt;
                             }
                             return recognizeOnQueue(samples);
                         })
                         .get();
    if (!result) {
        return std::unexpected(
            Error{EngineError{EngineError::Kind::InferenceFailed}.description(), true});
    }
    if (!*result) {
        return std::unexpected(Error{result->error().description()});
    }
    return std::move(**result);
}

void SenseVoiceEngine::setForcedLanguage(const std::optional<QString>& language) {
    {
        std::scoped_lock lock(langLock_);
        forcedLanguage_ = language;
    }
    // Prepare the recognizer for the new language ahead of the next
    // recognition, which checks again in any case.
    const QString wanted = language && !language->isEmpty() ? *language : autoLanguage;
    queue_.submit([this, wanted] { applyLanguageOnQueue(wanted); });
}

std::expected<std::vector<ASRSegment>, SenseVoiceEngine::EngineError>
SenseVoiceEngine::recognize(std::span<const float> samples) {
    // The caller waits, so the samples outlive the job.
    return queue_.submit([this, samples] { return recognizeOnQueue(samples); }).get();
}

// SenseVoice in sherpa-onnx reads the language only from the recognizer's
// configuration; a stream's "language" option is ignored. Replacing the
// configuration in place would also drop the feature settings the recognizer
// derived from the model when it was made, so a forced language means a
// recognizer built for it. When that fails the current one stays.
void SenseVoiceEngine::applyLanguageOnQueue(const QString& language) {
    if (!rec_ || closing_ || language == recognizerLanguage_ || language == refusedLanguage_) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    Recognizer fresh;
    if (QFileInfo(modelPath_).isFile() && tokensAreUsable(tokensPath_)) {
        fresh = createRecognizer(modelPath_, tokensPath_, language);
    }
    if (!fresh) {
        qCWarning(lcSpeech) << "recognizer for language" << language << "not made; keeping"
                            << recognizerLanguage_;
        refusedLanguage_ = language;
        return;
    }
    rec_ = std::move(fresh);
    recognizerLanguage_ = language;
    refusedLanguage_.reset();
    qCInfo(lcSpeech, "recognizer rebuilt for language %s in %.2fs", qPrintable(language),
           seconds(timer));
}

std::expected<std::vector<ASRSegment>, SenseVoiceEngine::EngineError>
SenseVoiceEngine::recognizeOnQueue(std::span<const float> samples) {
    if (!rec_) {
        return std::unexpected(EngineError{EngineError::Kind::NotLoaded});
    }
    std::optional<QString> forced;
    {
        std::scoped_lock lock(langLock_);
        forced = forcedLanguage_;
    }
    const bool isForced = forced && *forced != autoLanguage;
    applyLanguageOnQueue(isForced && !forced->isEmpty() ? *forced : autoLanguage);

    const EngineError inferenceFailed{EngineError::Kind::InferenceFailed};
    if (samples.size() > std::size_t(INT_MAX)) {
        return std::unexpected(inferenceFailed);
    }
    std::vector<ASRSegment> segments;
    QElapsedTimer timer;
    try {
        const std::unique_ptr<const SherpaOnnxOfflineStream, StreamDeleter> stream(
            SherpaOnnxCreateOfflineStream(rec_.get()));
        if (!stream) {
            return std::unexpected(inferenceFailed);
        }
        if (isForced) {
            SherpaOnnxOfflineStreamSetOption(stream.get(), "language",
                                             forced->toUtf8().constData());
        }
        SherpaOnnxAcceptWaveformOffline(stream.get(), sampleRate, samples.data(),
                                        int32_t(samples.size()));
        timer.start();
        SherpaOnnxDecodeOfflineStream(rec_.get(), stream.get());
        const std::unique_ptr<const SherpaOnnxOfflineRecognizerResult, ResultDeleter> result(
            SherpaOnnxGetOfflineStreamResult(stream.get()));
        if (result && result->text != nullptr) {
            const QString text = QString::fromUtf8(result->text).trimmed();
            if (!text.isEmpty()) {
                segments.push_back({text, 0.0f, {}});
            }
        }
    } catch (const std::exception& e) {
        // A decoding fault inside the library costs this text only.
        qCWarning(lcSpeech) << "recognition failed:" << e.what();
        return std::unexpected(inferenceFailed);
    } catch (...) {
        return std::unexpected(inferenceFailed);
    }
    sessionLog(QString::asprintf(
        "sensevoice: chunk=%.1fs lang=%s infer=%.2fs", double(samples.size()) / sampleRate,
        forced.value_or(autoLanguage).toUtf8().constData(), seconds(timer)));
    return segments;
}
