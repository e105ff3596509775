#include "app/AppState.h"

#include "app/CapturePorts.h"
#include "app/MainThreadPost.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "audio/LocalASRModelManager.h"
#include "data/DataFolder.h"
#include "data/SessionLog.h"
#include "platform/LongJobs.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The model's nominal size in the texts; it is not measured.
const QString modelSizeText = QStringLiteral("228 MB");

} // namespace

void AppState::downloadLocalASRModel(bool autoStart) {
    if (asrModelDownloadTask) {
        return;
    }
    assignNotice(std::nullopt);
    assignAsrModelDownloadError(std::nullopt);
    assignAsrModelDownloadStatus(QStringLiteral("正在准备下载离线语音引擎（%1）…").arg(modelSizeText));
    assignAsrModelDownloadProgress(0.01);

    auto task = TaskHandle::make();
    asrModelDownloadTask = task;
    // Each download has its tag; a report of an earlier one (cancelled, or
    // already finished) arrives late and is dropped.
    const quint64 download = ++modelDownloadGeneration_;

    LocalASRModelManager::DownloadRequest request;
    request.mirrors = env_->modelMirrors;
    request.verify = true;
    request.onProgress = [weak = QPointer<AppState>(this), download](const QString& status,
                                                                      double fraction) {
        postToMainThread(weak, [download, status, fraction](AppState& state) {
            if (state.modelDownloadGeneration_ == download && state.asrModelDownloadTask) {
                state.reportASRModelDownloadProgress(status, fraction);
            }
        });
    };
    if (env_->modelFiles) {
        request.files = *env_->modelFiles;
    }

    const auto downloaded = LongJobs::run([request = std::move(request), stop = task->stopToken()] {
        return LocalASRModelManager::ensureModelDownloaded(request, stop);
    });
    continueOnMainThread(
        this, downloaded,
        [this, task,
         autoStart](const std::expected<void, LocalASRModelManager::DownloadError>& result) {
            task->finish();
            // The cancel has already cleared what it shows.
            if (task->isCancelled() || (!result && result.error().isCancellation())) {
                return;
            }
            asrModelDownloadTask.reset();
            assignAsrModelDownloadStatus(std::nullopt);
            assignAsrModelDownloadProgress(std::nullopt);
            if (!result) {
                assignAsrModelDownloadError(result.error().description());
                assignNotice(result.error().description());
                return;
            }
            // The next start loads the new files.
            ++offlineEngineGeneration_;
            releaseOffMainThread(std::move(localEngine_));
            refreshLocalASRModelStatus();
            // A session that runs already (begun while the model came down)
            // is not started again: saying so would announce a start that
            // never happens.
            const bool inSession =
                startInProgress_ || phase() == Phase::Running || phase() == Phase::Starting;
            if (autoStart && !inSession) {
                // The start clears the notice line as it begins; the word that it
                // is under way goes up after that, and stays while the engine
                // loads. A start that a guard refused shows that guard instead.
                (void)start();
                if (startInProgress_ || phase() == Phase::Running) {
                    assignNotice(QStringLiteral("离线语音引擎已就绪，正在自动开启实时伴读…"));
                }
            } else {
                assignNotice(QStringLiteral(
                    "本地离线语音引擎下载完成！后续软件升级永久复用，无需重复下载。"));
            }
        });
}

void AppState::reportASRModelDownloadProgress(const QString& status, double fraction) {
    assignAsrModelDownloadStatus(status);
    assignAsrModelDownloadProgress(fraction);
}

void AppState::cancelLocalASRModelDownload() {
    cancelAndDrop(asrModelDownloadTask);
    ++modelDownloadGeneration_;
    assignAsrModelDownloadError(std::nullopt);
    assignAsrModelDownloadStatus(std::nullopt);
    assignAsrModelDownloadProgress(std::nullopt);
}

void AppState::deleteDownloadedLocalASRModel() {
    if (asrModelDownloadTask) {
        return;
    }
    if ((phase() == Phase::Starting || phase() == Phase::Running) &&
        asrBackend() == ASRBackend::Local) {
        stop();
    }
    // A stopped session keeps its engine until the next start; when that is
    // the offline one it goes too, or the deleted model would stay loaded.
    if (engine_ && engine_ == localEngine_) {
        releaseOffMainThread(std::move(engine_));
    }
    ++offlineEngineGeneration_;
    releaseOffMainThread(std::move(localEngine_));
    if (auto removed = LocalASRModelManager::deleteDownloadedModel(); !removed) {
        assignNotice(QStringLiteral("清理离线模型失败：") + removed.error());
        return;
    }
    refreshLocalASRModelStatus();
    assignNotice(QStringLiteral("已清理下载的离线语音模型，释放约 %1 磁盘空间。").arg(modelSizeText));
}

QFuture<RecognizerFactory::Result> AppState::loadOfflineEngine() {
    auto waiter = std::make_shared<QPromise<RecognizerFactory::Result>>();
    waiter->start();
    const QFuture<RecognizerFactory::Result> loaded = waiter->future();
    offlineLoadWaiters_.push_back(std::move(waiter));
    if (offlineLoadWaiters_.size() > 1) {
        return loaded;
    }
    const quint64 generation = offlineEngineGeneration_;
    const auto load =
        LongJobs::run([factory = env_->recognizers,
                       modelFile = modelPath(QStringLiteral("sensevoice/model.int8.onnx")),
                       tokens = modelPath(QStringLiteral("sensevoice/tokens.txt")),
                       vadModel = modelPath(QStringLiteral("ggml-silero-v6.2.0.bin"))] {
            return factory->loadLocal(modelFile, tokens, vadModel);
        });
    continueOnMainThread(this, load, [this, generation](const RecognizerFactory::Result& engine) {
        // Kept whether or not a start still wants it: the next one uses it.
        if (engine && generation == offlineEngineGeneration_) {
            localEngine_ = *engine;
        }
        for (const auto& waiting : std::exchange(offlineLoadWaiters_, {})) {
            waiting->addResult(engine);
            waiting->finish();
        }
    });
    return loaded;
}

QString AppState::modelPath(const QString& name) const {
    if (env_->resourcesDir) {
        const QString shipped = QDir(*env_->resourcesDir).filePath(QStringLiteral("models/") + name);
        if (QFileInfo::exists(shipped)) {
            return shipped;
        }
    }
    return QDir(DataFolder::path()).filePath(QStringLiteral("models/") + name);
}

void AppState::refreshLocalASRModelStatus() {
    const auto& files = env_->modelFiles ? *env_->modelFiles : LocalASRModelManager::modelFiles();
    assignLocalASRModelInstalled(
        LocalASRModelManager::isModelAvailable(env_->resourcesDir, std::nullopt, files));
    assignLocalASRModelBundled(LocalASRModelManager::isBundledModelPresent(env_->resourcesDir, files));
    assignLocalASRModelUserDownloaded(LocalASRModelManager::isModelDirectoryComplete(
        LocalASRModelManager::downloadedModelDirectory(), files));
    if (localASRModelInstalled()) {
        assignNeedsLocalASRModelPrompt(false);
    }
}

QFuture<void> AppState::refreshInputDevices() {
    // Listings may answer out of order; only the newest may publish, since
    // it began after the latest change that anyone asked about.
    const quint64 generation = ++inputDevicesGeneration_;
    const auto listed = QtConcurrent::run([captures = env_->captures] {
        return captures ? captures->listInputDevices() : std::vector<AudioInputDevice>{};
    });
    inputDevicesLoad_ = continueOnMainThread(
        this, listed,
        [this, generation](const std::vector<AudioInputDevice>& devices) -> QFuture<void> {
            // Whoever waits for this refresh reads inputDevices next, so it
            // waits on for the newest list.
            if (generation != inputDevicesGeneration_) {
                return inputDevicesLoad_;
            }
            assignInputDevices(devices);
            QStringList names;
            for (const AudioInputDevice& device : devices) {
                names.append(device.name);
            }
            sessionLog(QStringLiteral("input devices: ") + names.join(QStringLiteral(", ")));
            return QtFuture::makeReadyFuture();
        });
    return inputDevicesLoad_;
}
