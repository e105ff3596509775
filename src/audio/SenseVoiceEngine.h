#pragma once

#include "audio/ASREngine.h"
#include "audio/WhisperVAD.h"
#include "platform/SerialQueue.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

struct SherpaOnnxOfflineRecognizer;

// Offline recognition with the SenseVoice model through sherpa-onnx's offline
// recognizer. One engine is loaded once and shared by both pipelines of a
// session; recognitions take turns on the queue "quillmere.sensevoice", where
// the recognizer is used exclusively.
class SenseVoiceEngine final : public ASREngine {
public:
    struct EngineError {
        enum class Kind {
            ModelLoadFailed, // a file is missing or damaged, or the recognizer was refused
            NotLoaded,       // a recognition found no recognizer
            InferenceFailed, // the recognizer could not take the audio
        };
        Kind kind = Kind::ModelLoadFailed;
        QString modelPath{}; // ModelLoadFailed: always the model file's path

        QString description() const;
        bool operator==(const EngineError&) const = default;
    };
    using LoadResult = std::expected<std::shared_ptr<SenseVoiceEngine>, EngineError>;

    // Loads on Qt's global thread pool. A detector model that does not open
    // leaves the engine without speech detection; that is not an error.
    static QFuture<LoadResult> load(const QString& modelPath, const QString& tokensPath,
                                    const QString& vadModelPath);
    // The same work on the calling thread, which must not be the main thread.
    static LoadResult loadNow(const QString& modelPath, const QString& tokensPath,
                              const QString& vadModelPath);

    ~SenseVoiceEngine() override;

    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override;
    std::unique_ptr<SpeechStream> openSpeechStream() override;
    // A stop before the recognition's turn on the queue skips it (a cancelled
    // error); a decode already under way runs to its end.
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float> samples,
                                                             std::stop_token stop) override;
    void setForcedLanguage(const std::optional<QString>& language) override;
    // The model has no use for hotwords.
    void setHotwords(const QStringList&) override {}

    // transcribe() with this engine's own error. Blocks while the recognition
    // waits for and runs on the recognition queue.
    std::expected<std::vector<ASRSegment>, EngineError> recognize(std::span<const float> samples);

    bool hasDetector() const { return vad_ != nullptr; }

private:
    struct RecognizerDeleter {
        void operator()(const SherpaOnnxOfflineRecognizer* recognizer) const;
    };
    using Recognizer = std::unique_ptr<const SherpaOnnxOfflineRecognizer, RecognizerDeleter>;

    SenseVoiceEngine(Recognizer recognizer, QString modelPath, QString tokensPath,
                     std::unique_ptr<WhisperVAD> vad);

    static Recognizer createRecognizer(const QString& modelPath, const QString& tokensPath,
                                       const QString& language);
    std::expected<std::vector<ASRSegment>, EngineError>
    recognizeOnQueue(std::span<const float> samples);
    void applyLanguageOnQueue(const QString& language);

    // Used on the queue only (and freed after the queue has drained).
    Recognizer rec_;
    QString recognizerLanguage_ = QStringLiteral("auto");
    std::optional<QString> refusedLanguage_;
    const QString modelPath_;
    const QString tokensPath_;

    const std::unique_ptr<WhisperVAD> vad_;

    // Set on release, so that a language change still queued does not build
    // a recognizer nobody will use.
    std::atomic<bool> closing_ = false;

    std::mutex langLock_;
    std::optional<QString> forcedLanguage_;

    SerialQueue queue_{"quillmere.sensevoice"};
};
