#pragma once

#include "audio/ASREngine.h"
#include "audio/WhisperVAD.h"
#include "platform/HttpClient.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

// Recognition by a transcription server the user configures: an
// OpenAI-compatible /audio/transcriptions endpoint, a whisper.cpp server's
// /inference, or anything taking the same upload at /asr. Speech is found on
// the machine; only the windows the pipeline asks about are uploaded, one
// request per call, several in flight when two pipelines share the engine.
class RemoteASREngine final : public ASREngine {
public:
    struct RemoteASRError {
        enum class Kind {
            InvalidEndpoint, // construction: the endpoint did not normalise
            HttpError,       // a status outside 200..299, or no HTTP status at all
            Transport,       // the transfer itself failed (also cancellation)
        };
        Kind kind = Kind::HttpError;
        QString endpoint{};            // InvalidEndpoint: exactly as the caller passed it
        int status = 0;                // HttpError
        QString body{};                // HttpError: the reply's first 200 bytes, or "HTTP <status>"
        QString serverMessage{};       // HttpError: what the reply says in words, shortened
        HttpClient::Error transport{}; // Transport: the HTTP client's error, unchanged
        // Transport, a time-out: how long the request had.
        std::optional<std::chrono::milliseconds> timedOutAfter{};

        QString description() const;
    };

    // Each request gives up when nothing moves for `idle`, or once it has
    // taken `request` plus twice its audio's length: a recogniser even
    // slower than that is failing, and one that never ends its reply must
    // not hold the next utterances up. A retry of speech that ran out of
    // time may ask for longer, up to `total`.
    struct Timeouts {
        std::chrono::milliseconds idle = std::chrono::seconds(25);
        std::chrono::milliseconds total = std::chrono::seconds(60);
        std::chrono::milliseconds request = std::chrono::seconds(10);
    };

    static constexpr int maxHotwords = 40;

    // A detector model that does not open leaves the engine without speech
    // detection; that is not an error.
    static std::expected<std::shared_ptr<RemoteASREngine>, RemoteASRError>
    create(const QString& endpoint, const QString& apiKey, const QString& model,
           const QString& vadModelPath);
    static std::expected<std::shared_ptr<RemoteASREngine>, RemoteASRError>
    create(const QString& endpoint, const QString& apiKey, const QString& model,
           const QString& vadModelPath, Timeouts timeouts);

    // Trims white space and slashes, accepts only an http or https URL with a
    // host, and appends "audio/transcriptions" unless the path already ends in
    // /transcriptions, /inference or /asr (in any case).
    static std::optional<QUrl> normalizeEndpoint(const QString& text);

    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override;
    std::unique_ptr<SpeechStream> openSpeechStream() override;
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float> samples,
                                                             std::stop_token stop) override;
    std::expected<std::vector<ASRSegment>, Error>
    retranscribe(std::span<const float> samples, std::stop_token stop,
                 std::chrono::milliseconds limit) override;
    void setForcedLanguage(const std::optional<QString>& language) override;
    // Keeps the first 40.
    void setHotwords(const QStringList& hotwords) override;
    // A server as slow as real time keeps up with speech only when the next
    // utterance need not wait for the answer about the last.
    int concurrentRecognitions() const override { return 2; }

    // transcribe() with this engine's own error; a `limit` longer than the
    // request's own time limit replaces it (up to the total).
    std::expected<std::vector<ASRSegment>, RemoteASRError>
    recognize(std::span<const float> samples, std::stop_token stop,
              std::chrono::milliseconds limit = std::chrono::milliseconds::zero());

    const QUrl& endpointURL() const { return endpointURL_; }
    const QString& model() const { return model_; }
    bool hasDetector() const { return vad_ != nullptr; }

private:
    // How long a request about this much audio may take, at least `limit`.
    std::chrono::milliseconds requestLimit(std::size_t samples,
                                           std::chrono::milliseconds limit) const;
    std::expected<std::vector<ASRSegment>, Error> asEngineResult(
        std::expected<std::vector<ASRSegment>, RemoteASRError> result) const;

    RemoteASREngine(QUrl endpointURL, QString apiKey, QString model,
                    std::unique_ptr<WhisperVAD> vad, Timeouts timeouts);
    // A text from outside as one log line, the key masked.
    QString loggable(QString text) const;

    const QUrl endpointURL_;
    const QString apiKey_;
    const QString model_;
    const std::unique_ptr<WhisperVAD> vad_;
    const Timeouts timeouts_;

    std::mutex stateLock_;
    std::optional<QString> forcedLanguage_;
    QStringList hotwords_;
};
