#pragma once

#include "app/StateField.h"
#include "app/TaskHandle.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct AppEnvironment;

// The offline speech model: whether it is there (shipped or downloaded), its
// download with progress and cancel, and deleting the downloaded copy. The
// engine loaded from the files stays with the session; this part tells it
// when the files change. Owned by the application state; main thread only.
class OfflineModelController final : public QObject {
    Q_OBJECT
    QM_READONLY_PROPERTY(bool, localASRModelInstalled, LocalASRModelInstalled)
    QM_READONLY_PROPERTY(bool, localASRModelBundled, LocalASRModelBundled)
    QM_READONLY_PROPERTY(bool, localASRModelUserDownloaded, LocalASRModelUserDownloaded)
    // A start found no model: the panel offers the download, which then
    // starts the session.
    QM_READONLY_PROPERTY(bool, needsLocalASRModelPrompt, NeedsLocalASRModelPrompt)
    QM_READONLY_OPTIONAL_PROPERTY(QString, asrModelDownloadStatus, AsrModelDownloadStatus)
    QM_READONLY_OPTIONAL_PROPERTY(double, asrModelDownloadProgress, AsrModelDownloadProgress)
    // Why the last download failed; cleared when another starts, or on
    // success or cancel. The notice may be gone (or the panel hidden), so the
    // model card keeps showing it.
    QM_READONLY_OPTIONAL_PROPERTY(QString, asrModelDownloadError, AsrModelDownloadError)
    // The technical text behind that failure (libcurl's words), for whoever
    // shows it on demand; empty when there is none.
    QM_READONLY_PROPERTY(QString, asrModelDownloadErrorDetail, AsrModelDownloadErrorDetail)
    // A download holds its job; cancelling ends it.
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    // What the model needs of the rest of the program.
    struct Hooks {
        // The notice band; none clears it.
        std::function<void(const std::optional<QString>&)> setNotice;
        // The files changed: an engine loaded from them (or being loaded)
        // is let go of, and the next start loads them again.
        std::function<void()> releaseOfflineEngine;
        // The downloaded copy is about to go: a session recognising with it
        // stops, and a stopped one lets go of its engine.
        std::function<void()> stopOfflineSession;
        // A session is starting or running.
        std::function<bool()> sessionActive;
        // Starts a session; true when one is under way afterwards (a guard
        // may have refused it and shown why).
        std::function<bool()> startSession;
    };

    // The model's nominal size as the texts give it ("228 MB"); it is not
    // measured.
    static QString sizeText() { return QStringLiteral("228 MB"); }

    // `environment` outlives the controller.
    OfflineModelController(AppEnvironment& environment, Hooks hooks, QObject* parent = nullptr);
    ~OfflineModelController() override;

    bool isRunning() const { return downloadTask_ != nullptr; }
    Q_SIGNAL void runningChanged();

    // `autoStart`: the download answers a start that found no model, and the
    // session starts once the model is in place.
    Q_INVOKABLE void download(bool autoStart);
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void deleteDownloaded();
    // Reads again which copies are there.
    void refreshStatus();
    // A start found no model (true), or the offline engine is no longer
    // the one in use (false).
    void setNeedsPrompt(bool needed) { assignNeedsLocalASRModelPrompt(needed); }
    // The shipped copy of a model file when there is one, else the
    // downloaded one (which may not exist).
    QString modelPath(const QString& name) const;

private:
    friend class AppStateTestAccess;

    void reportProgress(const QString& status, double fraction);
    void setDownloadTask(TaskRef task) { assignTask(*this, downloadTask_, std::move(task)); }

    AppEnvironment& env_;
    const Hooks hooks_;
    TaskRef downloadTask_;
    // Each download has its tag; a report of an earlier one (cancelled, or
    // already finished) arrives late and is dropped.
    quint64 downloadGeneration_ = 0;
};
