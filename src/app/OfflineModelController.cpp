/*
 * Keeps the model's status fields in step with the files on disk and runs one download at a time.
 * download() starts a job off the main thread; its progress is posted back with a generation tag,
 * and its result arrives in a continuation that settles the fields, lets the old engine go, reads
 * the disk again and may start a session. While downloadTask_ is set, a second download and a
 * deletion are both turned away.
 */
#include "app/OfflineModelController.h"

#include "app/AppEnvironment.h"
#include "app/MainThreadPost.h"
#include "audio/LocalASRModelManager.h"
#include "data/DataFolder.h"
#include "platform/LongJobs.h"

#include <QDir>
#include <QFileInfo>

OfflineModelController::OfflineModelController(AppEnvironment& environment, Hooks hooks,
                                               QObject* parent)
    : QObject(parent), env_(environment), hooks_(std::move(hooks)) {
    // The model's own file list here, whatever the environment says: at
    // start-up only a complete real copy counts.
    assignLocalASRModelInstalled(LocalASRModelManager::isModelAvailable(env_.resourcesDir));
    assignLocalASRModelBundled(LocalASRModelManager::isBundledModelPresent(env_.resourcesDir));
    assignLocalASRModelUserDownloaded(LocalASRModelManager::isModelDirectoryComplete(
        LocalASRModelManager::downloadedModelDirectory()));
}

OfflineModelController::~OfflineModelController() {
    // Nothing is left to take the files in.
    if (downloadTask_) {
        // Progress and result both hold this object weakly, so whatever the job still delivers
        // after this is dropped.
        downloadTask_->cancel();
    }
}

void OfflineModelController::download(bool autoStart) {
    if (downloadTask_) {
        return;
    }
    hooks_.setNotice(std::nullopt);
    assignAsrModelDownloadError(std::nullopt);
    assignAsrModelDownloadErrorDetail({});
    assignAsrModelDownloadStatus(QStringLiteral("正在准备下载离线语音引擎（%1）…").arg(sizeText()));
    assignAsrModelDownloadProgress(0.01);

    auto task = TaskHandle::make();
    setDownloadTask(task);
    const quint64 download = ++downloadGeneration_;

    LocalASRModelManager::DownloadRequest request;
    request.mirrors = env_.modelMirrors;
    request.verify = true;
    // Called from the job, so it touches no member itself: the weak pointer and the tag travel to
    // the main thread and are checked there.
    request.onProgress = [weak = QPointer<OfflineModelController>(this),
                          download](const QString& status, double fraction) {
        postToMainThread(weak, [download, status, fraction](OfflineModelController& model) {
            // The tag drops reports of an earlier download: the first has tag 1, cancelling it
            // moves the counter to 2, the next takes 3. A normal end leaves the counter alone, so
            // a report landing after that is caught by the empty downloadTask_.
            if (model.downloadGeneration_ == download && model.downloadTask_) {
                model.reportProgress(status, fraction);
            }
        });
    };
    if (env_.modelFiles) {
        request.files = *env_.modelFiles;
    }

    const auto downloaded = LongJobs::run([request = std::move(request), stop = task->stopToken()] {
        return LocalASRModelManager::ensureModelDownloaded(request, stop);
    });
    continueOnMainThread(
        this, downloaded,
        [this, task,
         autoStart](const std::expected<void, LocalASRModelManager::DownloadError>& result) {
            // The captured task is judged, not downloadTask_: after a cancel the member may
            // already hold a newer download, which this result must leave alone.
            task->finish();
            // The cancel has already cleared what it shows.
            if (task->isCancelled() || (!result && result.error().isCancellation())) {
                return;
            }
            setDownloadTask(nullptr);
            assignAsrModelDownloadStatus(std::nullopt);
            assignAsrModelDownloadProgress(std::nullopt);
            if (!result) {
                // Set before the message, so the detail is already in place when the message
                // changes.
                assignAsrModelDownloadErrorDetail(result.error().detail);
                assignAsrModelDownloadError(result.error().description());
                hooks_.setNotice(result.error().description());
                return;
            }
            // Comes before any start below, so the new session loads the files just downloaded
            // instead of keeping an engine from earlier ones.
            hooks_.releaseOfflineEngine();
            refreshStatus();
            // A session that runs already (begun while the model came down)
            // is not started again: saying so would announce a start that
            // never happens.
            if (autoStart && !hooks_.sessionActive()) {
                // The start clears the notice line as it begins; the word that it
                // is under way goes up after that, and stays while the engine
                // loads. A start that a guard refused shows that guard instead.
                if (hooks_.startSession()) {
                    hooks_.setNotice(QStringLiteral("离线语音引擎已就绪，正在自动开启实时伴读…"));
                }
            } else {
                hooks_.setNotice(QStringLiteral(
                    "本地离线语音引擎下载完成！后续软件升级永久复用，无需重复下载。"));
            }
        });
}

void OfflineModelController::reportProgress(const QString& status, double fraction) {
    assignAsrModelDownloadStatus(status);
    assignAsrModelDownloadProgress(fraction);
}

void OfflineModelController::cancelDownload() {
    TaskRef task = downloadTask_;
    cancelAndDrop(task);
    setDownloadTask(nullptr);
    // Reports already queued for the main thread carry the old tag and can no longer bring back
    // the fields cleared below.
    ++downloadGeneration_;
    assignAsrModelDownloadError(std::nullopt);
    assignAsrModelDownloadErrorDetail({});
    assignAsrModelDownloadStatus(std::nullopt);
    assignAsrModelDownloadProgress(std::nullopt);
}

void OfflineModelController::deleteDownloaded() {
    if (downloadTask_) {
        return;
    }
    // The order matters: the session stops using the engine, the engine is let go, and only then
    // are its files removed.
    hooks_.stopOfflineSession();
    hooks_.releaseOfflineEngine();
    if (auto removed = LocalASRModelManager::deleteDownloadedModel(); !removed) {
        hooks_.setNotice(QStringLiteral("清理离线模型失败：") + removed.error());
        return;
    }
    refreshStatus();
    hooks_.setNotice(
        QStringLiteral("已清理下载的离线语音模型，释放约 %1 磁盘空间。").arg(sizeText()));
}

QString OfflineModelController::modelPath(const QString& name) const {
    if (env_.resourcesDir) {
        // Decided for each name separately: when one of two files is shipped, the other's path
        // still points into the data folder.
        const QString shipped = QDir(*env_.resourcesDir).filePath(QStringLiteral("models/") + name);
        if (QFileInfo::exists(shipped)) {
            return shipped;
        }
    }
    return QDir(DataFolder::path()).filePath(QStringLiteral("models/") + name);
}

void OfflineModelController::refreshStatus() {
    // The environment's list, when given, is also what download() requests, so a finished download
    // is measured against the files it was asked to fetch.
    const auto& files = env_.modelFiles ? *env_.modelFiles : LocalASRModelManager::modelFiles();
    assignLocalASRModelInstalled(
        LocalASRModelManager::isModelAvailable(env_.resourcesDir, std::nullopt, files));
    assignLocalASRModelBundled(
        LocalASRModelManager::isBundledModelPresent(env_.resourcesDir, files));
    assignLocalASRModelUserDownloaded(LocalASRModelManager::isModelDirectoryComplete(
        LocalASRModelManager::downloadedModelDirectory(), files));
    // Only ever lowers the prompt; a missing model does not raise it here, that is left to
    // setNeedsPrompt().
    if (localASRModelInstalled()) {
        assignNeedsLocalASRModelPrompt(false);
    }
}
