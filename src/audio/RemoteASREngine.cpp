#include "audio/RemoteASREngine.h"

#include "audio/RemoteASRPayload.h"
#include "data/SessionLog.h"
#include "data/TextTrim.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUuid>

namespace {

constexpr int sampleRate = 16000;
constexpr qsizetype errorBodyBytes = 200;
// An error reply goes to the log in full up to this; the screen gets its
// message, shortened.
constexpr qsizetype loggedErrorBytes = 4096;
constexpr qsizetype shownErrorCharacters = 80;
// On top of the request's base time limit, per second of its audio.
constexpr double requestSecondsPerAudioSecond = 2.0;
const QString defaultModel = QStringLiteral("whisper-large-v3-turbo");

} // namespace

QString RemoteASREngine::RemoteASRError::description() const {
    switch (kind) {
    case Kind::InvalidEndpoint:
        // Where to put it right, in the words of the settings window.
        if (endpoint.trimmed().isEmpty()) {
            return QStringLiteral(
                "自定义 ASR 服务地址未填写：请在「设置 → 音频与转写」的「接口地址」中填写");
        }
        return QStringLiteral("自定义 ASR 服务地址无效：") + endpoint +
               QStringLiteral("（请在「设置 → 音频与转写」的「接口地址」中修改）");
    case Kind::HttpError: {
        // A server's raw reply (JSON, an HTML error page) means nothing on
        // screen: its message in words, else what the status means. The
        // reply itself is in the session log.
        QString detail = serverMessage;
        if (detail.isEmpty()) {
            detail = HttpClient::statusText(status);
            detail.remove(QRegularExpression(QStringLiteral("^HTTP \\d+：")));
        }
        return QStringLiteral("远程 ASR 服务返回错误（HTTP %1）：").arg(status) + detail;
    }
    case Kind::Transport:
        break;
    }
    return transport.description();
}

QString RemoteASREngine::loggable(QString text) const {
    // The key never reaches the log, whoever echoes it back.
    if (!apiKey_.isEmpty()) {
        text.replace(apiKey_, QStringLiteral("***"));
    }
    // One log line per error: line breaks from outside must not forge others.
    text.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral(" "));
    return text;
}

RemoteASREngine::RemoteASREngine(QUrl endpointURL, QString apiKey, QString model,
                                 std::unique_ptr<WhisperVAD> vad, Timeouts timeouts)
    : endpointURL_(std::move(endpointURL)), apiKey_(std::move(apiKey)), model_(std::move(model)),
      vad_(std::move(vad)), timeouts_(timeouts) {}

std::optional<QUrl> RemoteASREngine::normalizeEndpoint(const QString& text) {
    const QString trimmed = TextTrim::trimmedSlashes(text);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    if (url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString path = url.path();
    const QString lower = path.toLower();
    for (const char* suffix : {"/transcriptions", "/inference", "/asr"}) {
        if (lower.endsWith(QLatin1String(suffix))) {
            return url;
        }
    }
    // Append to the path as written: decoding it first would turn an escaped
    // "%2F" inside a segment into a real separator.
    const QString encoded = url.path(QUrl::FullyEncoded);
    url.setPath(encoded + (encoded.endsWith(QLatin1Char('/')) ? "" : "/") +
                    QStringLiteral("audio/transcriptions"),
                QUrl::TolerantMode);
    return url;
}

std::expected<std::shared_ptr<RemoteASREngine>, RemoteASREngine::RemoteASRError>
RemoteASREngine::create(const QString& endpoint, const QString& apiKey, const QString& model,
                        const QString& vadModelPath) {
    return create(endpoint, apiKey, model, vadModelPath, Timeouts{});
}

std::expected<std::shared_ptr<RemoteASREngine>, RemoteASREngine::RemoteASRError>
RemoteASREngine::create(const QString& endpoint, const QString& apiKey, const QString& model,
                        const QString& vadModelPath, Timeouts timeouts) {
    std::optional<QUrl> url = normalizeEndpoint(endpoint);
    if (!url) {
        return std::unexpected(
            RemoteASRError{.kind = RemoteASRError::Kind::InvalidEndpoint, .endpoint = endpoint});
    }
    const QString trimmedModel = model.trimmed();
    std::unique_ptr<WhisperVAD> vad = WhisperVAD::open(vadModelPath);
    return std::shared_ptr<RemoteASREngine>(new RemoteASREngine(
        std::move(*url), apiKey.trimmed(), trimmedModel.isEmpty() ? defaultModel : trimmedModel,
        std::move(vad), timeouts));
}

std::vector<SpeechSpan> RemoteASREngine::detectSpeech(std::span<const float> samples) {
    return vad_ ? vad_->detectSpeech(samples) : std::vector<SpeechSpan>{};
}

std::unique_ptr<SpeechStream> RemoteASREngine::openSpeechStream() {
    return vad_ ? vad_->openStream() : nullptr;
}

void RemoteASREngine::setForcedLanguage(const std::optional<QString>& language) {
    std::scoped_lock lock(stateLock_);
    forcedLanguage_ = language;
}

void RemoteASREngine::setHotwords(const QStringList& hotwords) {
    std::scoped_lock lock(stateLock_);
    hotwords_ = hotwords.mid(0, maxHotwords);
}

std::expected<std::vector<ASRSegment>, ASREngine::Error>
RemoteASREngine::transcribe(std::span<const float> samples, std::stop_token stop) {
    return asEngineResult(recognize(samples, std::move(stop)));
}

std::expected<std::vector<ASRSegment>, ASREngine::Error>
RemoteASREngine::retranscribe(std::span<const float> samples, std::stop_token stop,
                              std::chrono::milliseconds limit) {
    return asEngineResult(recognize(samples, std::move(stop), limit));
}

std::expected<std::vector<ASRSegment>, ASREngine::Error> RemoteASREngine::asEngineResult(
    std::expected<std::vector<ASRSegment>, RemoteASRError> result) const {
    if (!result) {
        const RemoteASRError& e = result.error();
        return std::unexpected(
            Error{.message = e.description(),
                  .cancelled = e.kind == RemoteASRError::Kind::Transport &&
                               e.transport.kind == HttpClient::Error::Kind::Cancelled,
                  .timedOutAfter = e.timedOutAfter});
    }
    return std::move(*result);
}

std::chrono::milliseconds RemoteASREngine::requestLimit(std::size_t samples,
                                                        std::chrono::milliseconds limit) const {
    const auto own =
        timeouts_.request + std::chrono::milliseconds(qint64(
                                1000 * requestSecondsPerAudioSecond * double(samples) / sampleRate));
    return std::min(timeouts_.total, std::max(own, limit));
}

std::expected<std::vector<ASRSegment>, RemoteASREngine::RemoteASRError>
RemoteASREngine::recognize(std::span<const float> samples, std::stop_token stop,
                           std::chrono::milliseconds limit) {
    if (samples.empty()) {
        return std::vector<ASRSegment>{};
    }
    const QByteArray wav = RemoteASRPayload::makeWAV(samples, sampleRate);

    std::optional<QString> language;
    QStringList hotwords;
    {
        std::scoped_lock lock(stateLock_);
        language = forcedLanguage_;
        hotwords = hotwords_;
    }

    const QByteArray boundary =
        "Boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    std::vector<RemoteASRPayload::FormField> fields{
        {"model", model_.toUtf8()},
        {"response_format", "json"},
    };
    if (language && !language->isEmpty() && *language != QLatin1String("auto")) {
        fields.push_back({"language", language->toUtf8()});
    }
    if (!hotwords.isEmpty()) {
        fields.push_back({"prompt", hotwords.join(QStringLiteral(", ")).toUtf8()});
    }

    HttpClient::Request request;
    request.method = "POST";
    request.url = endpointURL_;
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (!apiKey_.isEmpty()) {
        // The client strips line breaks from header values; the key is never logged.
        request.headers.emplace_back("Authorization", "Bearer " + apiKey_.toUtf8());
    }
    request.body =
        RemoteASRPayload::multipartBody(boundary, fields, "file", "segment.wav", "audio/wav", wav);
    request.connectTimeout = timeouts_.idle;
    request.totalTimeout = requestLimit(samples.size(), limit);
    // A recogniser sends nothing until it has the text: given longer, it
    // may keep quiet that long.
    request.idleTimeout = limit > std::chrono::milliseconds::zero()
                              ? std::max(timeouts_.idle, request.totalTimeout)
                              : timeouts_.idle;
    // A proxy that moves the service (http to https, a new path) keeps working;
    // libcurl sends the Authorization header only to the original host.
    request.followRedirects = true;
    // The text of one segment, possibly with per-word timings: kilobytes.
    request.maxBodyBytes = 4 * 1024 * 1024;

    QElapsedTimer timer;
    timer.start();
    auto reply = HttpClient::perform(request, std::move(stop));
    if (!reply) {
        RemoteASRError error{.kind = RemoteASRError::Kind::Transport, .transport = reply.error()};
        if (error.transport.kind == HttpClient::Error::Kind::TimedOut) {
            error.timedOutAfter = std::chrono::milliseconds(timer.elapsed());
        }
        // Logged like an error status (a cancellation is no error).
        if (error.transport.kind != HttpClient::Error::Kind::Cancelled) {
            sessionLog(QStringLiteral("remote asr error (transport): ") +
                       loggable(error.description()));
        }
        return std::unexpected(std::move(error));
    }
    const double chunkSeconds = double(samples.size()) / sampleRate;
    if (reply->isSuccess()) {
        const QString text = RemoteASRPayload::parseTranscript(reply->body);
        const QString host =
            endpointURL_.host().isEmpty() ? QStringLiteral("remote") : endpointURL_.host();
        sessionLog(QString::asprintf("remote-asr: chunk=%.1fs host=%s infer=%.2fs", chunkSeconds,
                                     host.toUtf8().constData(),
                                     double(timer.nsecsElapsed()) / 1e9));
        if (text.isEmpty()) {
            return std::vector<ASRSegment>{};
        }
        return std::vector<ASRSegment>{{text, 0.0f, {}}};
    }

    // Servers like to echo a rejected key back ("Incorrect API key:
    // sk-..."); it must reach neither the log nor the screen.
    QByteArray errorBody = reply->body;
    if (!apiKey_.isEmpty()) {
        errorBody.replace(apiKey_.toUtf8(), "***");
    }
    const auto firstBytes = [&](qsizetype count) {
        return RemoteASRPayload::decodeUtf8(
                   QByteArrayView(errorBody).first(std::min(errorBody.size(), count)))
            .value_or(QStringLiteral("HTTP %1").arg(reply->status));
    };
    sessionLog(QStringLiteral("remote asr error (%1): ").arg(reply->status) +
               loggable(firstBytes(loggedErrorBytes)));
    return std::unexpected(RemoteASRError{
        .kind = RemoteASRError::Kind::HttpError,
        .status = reply->status,
        .body = firstBytes(errorBodyBytes),
        .serverMessage = loggable(
            RemoteASRPayload::errorMessage(errorBody, shownErrorCharacters).value_or(QString()))});
}
