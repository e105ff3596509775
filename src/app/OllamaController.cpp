#include "app/OllamaController.h"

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

OllamaController::OllamaController(QUrl server, Hooks hooks, QObject* parent)
    : QObject(parent), server_(std::move(server)), hooks_(std::move(hooks)) {}

OllamaController::~OllamaController() {
    if (pullTask_) {
        pullTask_->cancel();
    }
}

QFuture<void> OllamaController::refresh() {
    return continueOnMainThread(
        this,
        // A network wait: on the long jobs' pool, never on Qt's.
        LongJobs::run([server = server_, quit = hooks_.quit] {
            return OllamaClient::listModels(server, quit);
        }),
        [this](const OllamaClient::ModelList& listing) {
            assignDaemonRunning(listing.reachable);
            assignInstalledModels(listing.names);
            // The preference is read after the wait and written before the
            // next refresh can continue, so several refreshes in flight make
            // at most one choice.
            if (listing.reachable &&
                !OllamaClient::isModelInstalled(hooks_.selectedModel(), listing.names) &&
                !Preferences::contains(modelKey)) {
                if (const auto choice = automaticModelChoice(listing.names)) {
                    hooks_.selectModel(*choice);
                    hooks_.rebuildClient();
                }
            }
            // Judged from the current model and a listing just taken, so it
            // describes the client in use whenever it lands.
            hooks_.reportAvailability(
                listing.reachable &&
                OllamaClient::isModelInstalled(hooks_.selectedModel(), listing.names));
        });
}

void OllamaController::pull(const std::optional<QString>& model) {
    if (pullTask_) {
        return;
    }
    QString name = model.value_or(hooks_.selectedModel()).trimmed();
    if (name.isEmpty()) {
        name = QString::fromLatin1(OllamaClient::fallbackModel);
    }
    assignPullStatus(QStringLiteral("正在连接 Ollama 拉取 ") + name + QStringLiteral("…"));
    assignPullProgress(0.0);

    auto task = TaskHandle::make();
    setPullTask(task);
    const quint64 generation = ++pullGeneration_;
    // Reports are posted to the main thread as the stream goes; one that
    // arrives after its pull ended or was cancelled is dropped.
    const OllamaClient::PullProgress onProgress =
        [this, generation](const QString& status, std::optional<double> fraction) {
            if (generation == pullGeneration_) {
                reportPullProgress(status, fraction);
            }
        };
    const auto pulled = LongJobs::run([name, server = server_, receiver = QPointer<QObject>(this),
                                       onProgress, stop = task->stopToken()] {
        return OllamaClient::pullModel(name, server, receiver, onProgress, stop);
    });
    continueOnMainThread(this, pulled, [this, task, name](std::expected<void, LLMError> result) {
        task->finish();
        if (task->isCancelled() || (!result && result.error().isCancellation())) {
            return;
        }
        setPullTask(nullptr);
        ++pullGeneration_;
        assignPullStatus(std::nullopt);
        assignPullProgress(std::nullopt);
        if (!result) {
            // The client's own errors name the pull; a transport failure
            // alone would not say what failed.
            const bool transport = result.error().as<HttpClient::Error>() != nullptr;
            hooks_.showNotice((transport ? QStringLiteral("模型拉取失败：") : QString()) +
                              result.error().description());
            return;
        }
        // The pulled model is selected whichever back end is in use.
        hooks_.selectModel(name);
        continueOnMainThread(this, refresh(), [this, name] {
            hooks_.rebuildClient();
            hooks_.showNotice(QStringLiteral("本地模型 ") + name +
                              QStringLiteral(" 下载完成，已自动启用。"));
        });
    });
}

void OllamaController::reportPullProgress(const QString& status, std::optional<double> fraction) {
    assignPullStatus(status);
    assignPullProgress(fraction);
}

void OllamaController::cancelPull() {
    TaskRef task = pullTask_;
    cancelAndDrop(task);
    setPullTask(nullptr);
    ++pullGeneration_;
    assignPullStatus(std::nullopt);
    assignPullProgress(std::nullopt);
}
