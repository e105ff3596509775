#include "llm/OllamaClient.h"

#include "llm/LLMHttp.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

LLMError pullFailed(const QString& message) {
    return LLMError{OllamaError{OllamaError::Kind::PullFailed, message}};
}

QString connectionHint() {
    return QStringLiteral("无法连接本地 Ollama 服务（请确认已启动 Ollama）");
}

// Posts one report to the main thread. The receiver is checked there, on its
// own thread, so a receiver deleted meanwhile is never touched.
void postReport(const QPointer<QObject>& receiver, const OllamaClient::PullProgress& onProgress,
                QString message, std::optional<double> fraction) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !onProgress) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [receiver, onProgress, message = std::move(message), fraction] {
            if (receiver) {
                onProgress(message, fraction);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

bool OllamaClient::isModelInstalled(const QString& model, const QStringList& installed) {
    const QString wanted = model.trimmed().toLower();
    if (wanted.isEmpty()) {
        return false;
    }
    const QString alternative =
        wanted.contains(QLatin1Char(':')) ? wanted : wanted + QStringLiteral(":latest");
    return std::ranges::any_of(installed, [&](const QString& name) {
        const QString candidate = name.trimmed().toLower();
        return candidate == wanted || candidate == alternative;
    });
}

OllamaClient::ModelList OllamaClient::listModels(const QUrl& baseURL, std::stop_token stop) {
    const HttpClient::Request request{
        .url = LLMHttp::appendingPath(baseURL, QStringLiteral("api/tags")),
        .connectTimeout = 3s,
        .totalTimeout = 3s,
        // A few hundred bytes per installed model.
        .maxBodyBytes = 4 * 1024 * 1024,
    };
    const auto response = HttpClient::perform(request, std::move(stop));
    if (!response || response->status != 200) {
        return {};
    }
    // A reachable server whose list cannot be read still counts as reachable.
    ModelList list{.reachable = true};
    const QJsonArray models =
        QJsonDocument::fromJson(response->body).object().value(QLatin1String("models")).toArray();
    for (const QJsonValue& model : models) {
        const QJsonValue name = model.toObject().value(QLatin1String("name"));
        if (name.isString()) {
            list.names.append(name.toString());
        }
    }
    return list;
}

std::expected<void, LLMError> OllamaClient::pullModel(const QString& name, const QUrl& baseURL,
                                                      QPointer<QObject> receiver,
                                                      PullProgress onProgress,
                                                      std::stop_token stop) {
    const QString model = name.trimmed();
    if (model.isEmpty()) {
        return std::unexpected(LLMError{OllamaError{OllamaError::Kind::BadResponse}});
    }
    const HttpClient::Request request{
        .method = "POST",
        .url = LLMHttp::appendingPath(baseURL, QStringLiteral("api/pull")),
        .headers = {{"Content-Type", "application/json"}},
        .body = QJsonDocument(
                    QJsonObject{{QStringLiteral("name"), model}, {QStringLiteral("stream"), true}})
                    .toJson(QJsonDocument::Compact),
        // A pull of several gigabytes may take longer than an hour; what must
        // not happen is an hour without a progress line.
        .idleTimeout = 3600s,
        // The stream is read line by line and nothing of it is kept, so its
        // length is not limited; each line is (by the splitter below).
        .maxBodyBytes = 0,
    };

    std::optional<LLMError> failure;
    // One progress line; false ends the pull with `failure` set.
    const auto handleLine = [&](const QByteArray& line) {
        if (stop.stop_requested()) {
            failure = LLMError{HttpClient::Error{HttpClient::Error::Kind::Cancelled}};
            return false;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) {
            return true;
        }
        const QJsonObject object = doc.object();
        const QJsonValue error = object.value(QLatin1String("error"));
        if (error.isString() && !error.toString().isEmpty()) {
            failure = pullFailed(error.toString());
            return false;
        }
        const QJsonValue status = object.value(QLatin1String("status"));
        const QString statusText =
            status.isString() ? status.toString() : QStringLiteral("正在准备模型…");
        const QJsonValue completed = object.value(QLatin1String("completed"));
        const QJsonValue total = object.value(QLatin1String("total"));
        if (completed.isDouble() && total.isDouble() && total.toDouble() > 0) {
            const double fraction = std::clamp(completed.toDouble() / total.toDouble(), 0.0, 1.0);
            const long percent = std::lround(fraction * 100);
            postReport(receiver, onProgress,
                       QStringLiteral("正在下载 ") + model + QStringLiteral("（") +
                           QString::number(percent) + QStringLiteral("%）"),
                       fraction);
        } else {
            postReport(receiver, onProgress, model + QStringLiteral("：") + statusText,
                       std::nullopt);
        }
        return true;
    };

    // A progress line is a couple of hundred bytes.
    HttpClient::LineSplitter splitter(64 * 1024);
    const auto sink = [&](int status, QByteArrayView chunk) {
        if (status != 200) {
            failure = pullFailed(connectionHint());
            return false;
        }
        auto lines = splitter.feed(chunk);
        if (!lines) {
            failure = LLMError{lines.error()};
            return false;
        }
        for (const QByteArray& line : *lines) {
            if (!handleLine(line)) {
                return false;
            }
        }
        return true;
    };

    const auto response = HttpClient::stream(request, sink, stop);
    if (failure) {
        return std::unexpected(*failure);
    }
    if (!response) {
        return std::unexpected(LLMError{response.error()});
    }
    if (response->status != 200) {
        return std::unexpected(pullFailed(connectionHint()));
    }
    for (const QByteArray& line : splitter.finish()) {
        if (!handleLine(line)) {
            return std::unexpected(*failure);
        }
    }
    return {};
}
