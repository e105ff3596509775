#include "app/AppState.h"

#include "app/MainThreadPost.h"
#include "data/Preferences.h"
#include "llm/OllamaClient.h"
#include "platform/LongJobs.h"

namespace {

const QString modelKey = QStringLiteral("ollamaModel");

// The model to select on its own when the user never chose one: the first
// suggested model the server has, else the first model it has.
std::optional<QString> automaticModelChoice(const QStringList& installed) {
    for (const QString& suggested : suggestedOllamaModels()) {
        if (OllamaClient::isModelInstalled(suggested, installed)) {
            return suggested;
        }
    }
    if (!installed.isEmpty()) {
        return installed.first();
    }
    return std::nullopt;
}

} // namespace

QFuture<void> AppState::refreshOllamaStatus() {
    const QUrl server = env_->ollamaBaseURL;
    return continueOnMainThread(
        this, QtConcurrent::run([server] { return OllamaClient::listModels(server, {}); }),
        [this](const OllamaClient::ModelList& listing) {
            assignOllamaDaemonRunning(listing.reachable);
            assignOllamaInstalledModels(listing.names);
            // The preference is read after the wait and written before the
            // next refresh can continue, so several refreshes in flight make
            // at most one choice.
            if (listing.reachable &&
                !OllamaClient::isModelInstalled(ollamaModel(), listing.names) &&
                !Preferences::contains(modelKey)) {
                if (const auto choice = automaticModelChoice(listing.names)) {
                    assignOllamaModel(*choice);
                    Preferences::setValue(modelKey, *choice);
                    rebuildLLMClient();
                }
            }
            // Judged from the current model and a listing just taken, so it
            // describes the client in use whenever it lands.
            if (backend() == LLMBackend::Local) {
                assignLlmAvailable(listing.reachable &&
                                   OllamaClient::isModelInstalled(ollamaModel(), listing.names));
            }
        });
}

void AppState::pullOllamaModel(const std::optional<QString>& model) {
    if (modelPullTask) {
        return;
    }
    QString name = model.value_or(ollamaModel()).trimmed();
    if (name.isEmpty()) {
        name = QString::fromLatin1(OllamaClient::fallbackModel);
    }
    assignOllamaPullStatus(QStringLiteral("正在连接 Ollama 拉取 ") + name + QStringLiteral("…"));
    assignOllamaPullProgress(0.0);

    auto task = TaskHandle::make();
    modelPullTask = task;
    const quint64 generation = ++pullGeneration_;
    // Reports are posted to the main thread as the stream goes; one that
    // arrives after its pull ended or was cancelled is dropped.
    const OllamaClient::PullProgress onProgress =
        [this, generation](const QString& status, std::optional<double> fraction) {
            if (generation == pullGeneration_) {
                reportOllamaPullProgress(status, fraction);
            }
        };
    const QUrl server = env_->ollamaBaseURL;
    const auto pull = LongJobs::run(
        [name, server, receiver = QPointer<QObject>(this), onProgress, stop = task->stopToken()] {
            return OllamaClient::pullModel(name, server, receiver, onProgress, stop);
        });
    continueOnMainThread(this, pull, [this, task, name](std::expected<void, LLMError> pulled) {
        task->finish();
        if (task->isCancelled() || (!pulled && pulled.error().isCancellation())) {
            return;
        }
        modelPullTask.reset();
        ++pullGeneration_;
        assignOllamaPullStatus(std::nullopt);
        assignOllamaPullProgress(std::nullopt);
        if (!pulled) {
            // The client's own errors name the pull; a transport failure
            // alone would not say what failed.
            const bool transport = pulled.error().as<HttpClient::Error>() != nullptr;
            assignNotice((transport ? QStringLiteral("模型拉取失败：") : QString()) +
                         pulled.error().description());
            return;
        }
        // The pulled model is selected whichever back end is in use.
        assignOllamaModel(name);
        Preferences::setValue(modelKey, name);
        continueOnMainThread(this, refreshOllamaStatus(), [this, name] {
            rebuildLLMClient();
            assignNotice(QStringLiteral("本地模型 ") + name +
                         QStringLiteral(" 下载完成，已自动启用。"));
        });
    });
}

void AppState::reportOllamaPullProgress(const QString& status, std::optional<double> fraction) {
    assignOllamaPullStatus(status);
    assignOllamaPullProgress(fraction);
}

void AppState::cancelOllamaPull() {
    cancelAndDrop(modelPullTask);
    ++pullGeneration_;
    assignOllamaPullStatus(std::nullopt);
    assignOllamaPullProgress(std::nullopt);
}
