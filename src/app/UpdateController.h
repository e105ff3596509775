#pragma once

#include "app/TaskHandle.h"
#include "app/UpdateUIState.h"
#include "update/AppReleaseManifest.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

struct AppEnvironment;

// The program's own updates: checks (asked for, and every 12 hours), the
// download, the hand-over to the installer, and the version the user set
// aside. Owned by the application state; main thread only.
class UpdateController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(UpdateUIState updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(QString dismissedUpdateVersion READ dismissedUpdateVersion NOTIFY
                   dismissedUpdateVersionChanged)
    // A check, a download or an installation is under way (by the state).
    Q_PROPERTY(bool busy READ isUpdateBusy NOTIFY busyChanged)
    // A download or an installation holds its job; cancelling ends it.
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    // What the controller asks of the rest of the program.
    struct Hooks {
        // Brings up the general settings tab, where the update card is.
        std::function<void()> openGeneralSettings;
        // Ends the session and its work before the swap script takes over.
        std::function<void()> handleTermination;
    };

    // `environment` outlives the controller; `exitStop` fires when the
    // program ends, and stops a check that is out.
    UpdateController(AppEnvironment& environment, QString runningVersion, std::stop_token exitStop,
                     Hooks hooks, QObject* parent = nullptr);
    ~UpdateController() override;

    const UpdateUIState& updateState() const { return updateState_; }
    Q_SIGNAL void updateStateChanged();
    const QString& dismissedUpdateVersion() const { return dismissedUpdateVersion_; }
    Q_SIGNAL void dismissedUpdateVersionChanged();
    bool isUpdateBusy() const;
    Q_SIGNAL void busyChanged();
    bool isRunning() const { return downloadTask_ || installTask_; }
    Q_SIGNAL void runningChanged();

    QFuture<void> checkForUpdates(bool userInitiated, bool openSettings);
    Q_INVOKABLE void downloadAndInstallUpdate();
    void reportUpdateDownloadProgress(double fraction);
    QFuture<void> installReadyUpdate(const AppReleaseManifest& manifest, const QString& file);
    Q_INVOKABLE void cancelUpdateDownload();
    Q_INVOKABLE void dismissUpdate();
    std::optional<AppReleaseManifest> pendingUpdateManifest() const;
    std::optional<AppReleaseManifest> announcedUpdateManifest() const;
    // Whether there is an update service to ask: a build without one says
    // so and never checks (see ServiceBaseURL::isConfigured).
    bool isUpdateServiceConfigured() const;
    // Whether a downloaded update can be installed on this machine (the
    // installer's tools are there); without it only the download page is
    // offered.
    bool canInstallUpdates() const;
    static bool consumeReopenSettingsAfterUpdate();

    // The silent check every 12 hours (when there is a service to ask).
    void armPeriodicCheck();

private:
    friend class AppStateTestAccess;

    void assignUpdateState(const UpdateUIState& state);
    void assignDismissedUpdateVersion(const QString& version);
    // Every change of a job handle goes through these, so that `running`
    // follows them.
    void setDownloadTask(TaskRef task);
    void setInstallTask(TaskRef task);
    QUrl updateServiceURL() const;
    QString runningBundlePath() const;

    AppEnvironment& env_;
    const QString runningVersion_;
    const std::stop_token exitStop_;
    const Hooks hooks_;
    UpdateUIState updateState_;
    QString dismissedUpdateVersion_;
    TaskRef downloadTask_;
    // The staging and hand-over of a downloaded update; cancelling marks it,
    // and nothing is recorded or handed over once it is marked.
    TaskRef installTask_;
    QTimer checkTimer_;
};
