/*
 * Drives an update from the check through download and staging to the hand-over to a swap script,
 * after which the program quits. The slow steps run as LongJobs, and their continuations move the
 * one shared updateState_ forward. Each download or installation has a task handle; a continuation
 * that finds its handle cancelled leaves the state alone, because cancelUpdateDownload has already
 * set it. Preferences carry the dismissed version between runs and the hand-over flags to the next
 * launch.
 */
#include "app/UpdateController.h"

#include "app/AppEnvironment.h"
#include "app/MainThreadPost.h"
#include "app/ShellPort.h"
#include "data/Preferences.h"
#include "data/ServiceBaseURL.h"
#include "platform/LongJobs.h"
#include "update/AppSelfInstaller.h"
#include "update/AppUpdateService.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Values outlive the process under these names, so a renamed key would no longer find what an
// earlier run stored.
const QString dismissedKey = QStringLiteral("qmDismissedUpdateVersion");
const QString completedKey = QStringLiteral("qmPostUpdateCompletedVersion");
const QString reopenKey = QStringLiteral("qmReopenSettingsAfterAutoUpdate");

// A download never shows less than this, so the bar is visibly under way.
constexpr double progressFloor = 0.02;

using Kind = UpdateUIState::Kind;

// Both flags tell the next launch that an update was installed; they exist
// only while a hand-over to the swap script is under way or done.
void writeHandOverFlags(const QString& version) {
    auto settings = Preferences::open();
    settings->setValue(completedKey, version);
    settings->setValue(reopenKey, true);
    // The program quits soon after this, so the flags are pushed to storage now instead of at some
    // later write.
    settings->sync();
}

void removeHandOverFlags() {
    auto settings = Preferences::open();
    settings->remove(completedKey);
    settings->remove(reopenKey);
    settings->sync();
}

// A staged copy that will never be handed over; it may be large.
void discardStaged(const AppSelfInstaller::StagedUpdateBundle& staged) {
    (void)LongJobs::run([folder = staged.workDirectory] { QDir(folder).removeRecursively(); });
}

// A stored string as it is; empty when the key is absent or holds something
// that is not a string.
QString storedVersion(const QString& key) {
    // The type is tested because toString would also convert other values: a stored number 12
    // would come back as the text 12.
    const QVariant value = Preferences::value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// The dismissed version is read from the preferences once, here; later reads use the member, so
// whoever changes it must also update the stored value.
UpdateController::UpdateController(AppEnvironment& environment, QString runningVersion,
                                   std::stop_token exitStop, Hooks hooks, QObject* parent)
    : QObject(parent), env_(environment), runningVersion_(std::move(runningVersion)),
      exitStop_(std::move(exitStop)), hooks_(std::move(hooks)),
      dismissedUpdateVersion_(storedVersion(dismissedKey)) {}

UpdateController::~UpdateController() {
    // Nothing is left to take what the jobs would bring back.
    for (const TaskRef& task : {downloadTask_, installTask_}) {
        if (task) {
            task->cancel();
        }
    }
}

// Meant to be called once, as each call adds another timeout connection and so another check per
// tick. Whether a service is configured is asked only here: without one the timer stays stopped.
// Timed checks pass false for userInitiated, which keeps their failures off the screen.
void UpdateController::armPeriodicCheck() {
    checkTimer_.setInterval(env_.intervals.updateCheck);
    connect(&checkTimer_, &QTimer::timeout, this, [this] { checkForUpdates(false, false); });
    if (isUpdateServiceConfigured()) {
        checkTimer_.start();
    }
}

// State changes after construction go through here, so that the signals match what is stored.
// Equal states are dropped, and the new state is in place before any signal, so a slot reads the
// current value. busyChanged follows only when the answer flips: going from Downloading to
// VerifyingAndInstalling is busy on both sides and sends updateStateChanged alone.
void UpdateController::assignUpdateState(const UpdateUIState& state) {
    if (updateState_ == state) {
        return;
    }
    const bool wasBusy = isUpdateBusy();
    updateState_ = state;
    Q_EMIT updateStateChanged();
    if (isUpdateBusy() != wasBusy) {
        Q_EMIT busyChanged();
    }
}

// Changes only the value in memory and tells the listeners; callers write or remove the stored key
// themselves.
void UpdateController::assignDismissedUpdateVersion(const QString& version) {
    if (dismissedUpdateVersion_ == version) {
        return;
    }
    dismissedUpdateVersion_ = version;
    Q_EMIT dismissedUpdateVersionChanged();
}

// isRunning is compared across the swap, so runningChanged is sent only when its answer really
// changes. Passing null clears the handle without cancelling it.
void UpdateController::setDownloadTask(TaskRef task) {
    const bool wasRunning = isRunning();
    downloadTask_ = std::move(task);
    if (isRunning() != wasRunning) {
        Q_EMIT runningChanged();
    }
}

void UpdateController::setInstallTask(TaskRef task) {
    const bool wasRunning = isRunning();
    installTask_ = std::move(task);
    if (isRunning() != wasRunning) {
        Q_EMIT runningChanged();
    }
}

QUrl UpdateController::updateServiceURL() const {
    // An address set in the environment takes precedence over the built-in one.
    return env_.updateServiceBaseURL.value_or(ServiceBaseURL::serviceBaseURL());
}

QString UpdateController::runningBundlePath() const {
    return env_.executablePath.isEmpty() ? QString()
                                         : AppSelfInstaller::owningBundle(env_.executablePath);
}

// Asks the service for a newer version; the settings page is opened first, even when the check is
// then refused. A check the user started shows each outcome, including failure and being up to
// date. A background check speaks up only for an available update, and otherwise at most withdraws
// an offer that no longer holds.
QFuture<void> UpdateController::checkForUpdates(bool userInitiated, bool openSettings) {
    if (openSettings && hooks_.openGeneralSettings) {
        hooks_.openGeneralSettings();
    }
    // Without a service nothing is asked: a request to the placeholder could
    // only fail and tell the user to check a network that is fine. The
    // update card says that no service is configured.
    if (isUpdateBusy() || !isUpdateServiceConfigured()) {
        return QtFuture::makeReadyFuture();
    }
    // A background check leaves the state as it was, so it does not count as busy. That is why a
    // download can begin while one is out, which the continuation has to allow for.
    if (userInitiated) {
        assignUpdateState(UpdateUIState::checking());
    }
    // The job works on copies of the service, version and stop token, so it does not reach into
    // this object from another thread.
    const AppUpdateService service(updateServiceURL());
    const QString running = runningVersion_;
    const auto checked = LongJobs::run(
        [service, running, stop = exitStop_] { return service.check(running, stop); });
    return continueOnMainThread(
        this, checked, [this, userInitiated](std::expected<UpdateCheckResult, UpdateError> answer) {
            // A download or an installation that started while the check was
            // out keeps its own state (and its progress).
            const Kind now = updateState().kind;
            if (now == Kind::Downloading || now == Kind::VerifyingAndInstalling) {
                return;
            }
            if (!answer) {
                if (userInitiated) {
                    assignUpdateState(UpdateUIState::failed(answer.error().description()));
                }
                return;
            }
            if (answer->kind == UpdateCheckResult::Kind::UpdateAvailable) {
                const AppReleaseManifest& latest = *answer->latest;
                // Asking by hand overrides an earlier dismissal: it is cleared in memory and in
                // the preferences, so announcedUpdateManifest offers this version again. A
                // background check leaves the dismissal in force.
                if (userInitiated && dismissedUpdateVersion() == latest.version.description()) {
                    assignDismissedUpdateVersion(QString());
                    Preferences::remove(dismissedKey);
                }
                assignUpdateState(UpdateUIState::available(latest));
            } else if (userInitiated) {
                assignUpdateState(UpdateUIState::upToDate(env_.now()));
            } else if (now == Kind::Available) {
                // The service no longer offers anything newer, so the old offer goes. Other
                // states, such as a failure still on screen, are left for the user to see.
                assignUpdateState(UpdateUIState::idle());
            }
        });
}

// Starts only with a known manifest and no other download or installation under way. The state
// becomes Downloading before the job starts, because progress reports are ignored in any other
// state.
void UpdateController::downloadAndInstallUpdate() {
    const auto manifest = pendingUpdateManifest();
    if (!manifest || downloadTask_ || installTask_) {
        return;
    }
    assignUpdateState(UpdateUIState::downloading(*manifest, progressFloor));
    const AppUpdateService service(updateServiceURL());
    const UpdateProgress progress(
        this, [this](double fraction) { reportUpdateDownloadProgress(fraction); });
    // The handle is shared by the controller and the continuation. Its stop token reaches the
    // running download, and its cancel mark tells the continuation whether the result is still
    // wanted.
    auto task = TaskHandle::make();
    setDownloadTask(task);
    const auto downloaded =
        LongJobs::run([service, m = *manifest, progress, stop = task->stopToken()] {
            return service.download(m, QString(), progress, stop);
        });
    continueOnMainThread(
        this, downloaded, [this, task, m = *manifest](std::expected<QString, UpdateError> file) {
            task->finish();
            // The cancel has already cleared downloadTask_ and set the state. By now the member
            // may hold the handle of a newer download, so nothing here may touch it.
            if (task->isCancelled()) {
                return;
            }
            if (!file) {
                if (!file.error().isCancellation()) {
                    setDownloadTask(nullptr);
                    assignUpdateState(UpdateUIState::failed(file.error().description()));
                }
                return;
            }
            setDownloadTask(nullptr);
            (void)installReadyUpdate(m, *file);
        });
}

void UpdateController::reportUpdateDownloadProgress(double fraction) {
    const UpdateUIState& state = updateState();
    // A report that arrives after a cancel or a failure finds another state and is dropped, so it
    // cannot bring the progress bar back.
    if (state.kind != Kind::Downloading || !state.manifest) {
        return;
    }
    // A fraction of 0.005 is shown as 0.02, while 0.5 passes unchanged.
    assignUpdateState(
        UpdateUIState::downloading(*state.manifest, std::max(fraction, progressFloor)));
}

// Stages the downloaded file in a job, then hands the staged copy to the swap script and quits.
// The order matters: the flags are written before the launch, withdrawn if it fails, and the
// program ends only once the script has started.
QFuture<void> UpdateController::installReadyUpdate(const AppReleaseManifest& manifest,
                                                   const QString& file) {
    assignUpdateState(UpdateUIState::verifyingAndInstalling(manifest));
    // The install phase has a cancel mark of its own: the download's handle
    // is gone by now, and staging cannot be interrupted.
    auto task = TaskHandle::make();
    setInstallTask(task);
    const AppSelfInstaller::StageOptions options{.tools = env_.installerTools,
                                                 .runningBundle = runningBundlePath()};
    const auto stagedBundle = LongJobs::run([file, version = manifest.version, options] {
        return AppSelfInstaller::stage(
            file, QString::fromLatin1(AppSelfInstaller::bundleIdentifier), version, options);
    });
    return continueOnMainThread(
        this, stagedBundle,
        [this, task, manifest,
         file](std::expected<AppSelfInstaller::StagedUpdateBundle, UpdateError> staged) {
            task->finish();
            if (task->isCancelled()) {
                // The user took the update back while it was being checked:
                // nothing may be recorded or handed over.
                if (staged) {
                    // Staging runs to its end even after a cancel, so a finished copy can still
                    // turn up here and has to be removed.
                    discardStaged(*staged);
                }
                return;
            }
            // Only after the cancel test, since a cancelled run no longer owns this member.
            setInstallTask(nullptr);
            if (!staged) {
                assignUpdateState(UpdateUIState::failed(staged.error().description()));
                return;
            }
            writeHandOverFlags(manifest.version.description());
            // The swap script receives every path as an argument of its own;
            // nothing is ever spliced into shell text.
            const auto launched = AppSelfInstaller::launchSwapScript(
                std::int32_t(QCoreApplication::applicationPid()), *staged,
                AppSelfInstaller::installTargetURL(runningBundlePath()), file, true,
                env_.installerTools);
            if (!launched) {
                // Nothing was installed: the next launch must not announce it.
                removeHandOverFlags();
                discardStaged(*staged);
                assignUpdateState(UpdateUIState::failed(launched.error().description()));
                return;
            }
            // The termination hook returns before the quit is requested, so its work comes first
            // whichever way the program is then ended.
            if (hooks_.handleTermination) {
                hooks_.handleTermination();
            }
            if (env_.shell) {
                env_.shell->quit();
            } else {
                QCoreApplication::quit();
            }
        });
}

// Serves both phases: a download is stopped through its token, while staging runs on and its
// result is thrown away. The manifest is copied first because the last line replaces the state
// that holds it. A cancelled update goes back to Available and can be started again without a new
// check; a state with no pending manifest, such as Failed, becomes Idle.
void UpdateController::cancelUpdateDownload() {
    const auto manifest = pendingUpdateManifest();
    if (downloadTask_) {
        downloadTask_->cancel();
        setDownloadTask(nullptr);
    }
    if (installTask_) {
        installTask_->cancel();
        setInstallTask(nullptr);
    }
    assignUpdateState(manifest ? UpdateUIState::available(*manifest) : UpdateUIState::idle());
}

std::optional<AppReleaseManifest> UpdateController::pendingUpdateManifest() const {
    const UpdateUIState& state = updateState();
    // The cases are all listed without a default, so compilers can warn when a new kind is not
    // placed. Failed counts as having no update, so after a failure a fresh check must find the
    // version before downloadAndInstallUpdate will act.
    switch (state.kind) {
    case Kind::Available:
    case Kind::Downloading:
    case Kind::VerifyingAndInstalling:
    case Kind::ReadyToInstall:
        return state.manifest;
    case Kind::Idle:
    case Kind::Checking:
    case Kind::UpToDate:
    case Kind::Failed:
        break;
    }
    return std::nullopt;
}

std::optional<AppReleaseManifest> UpdateController::announcedUpdateManifest() const {
    auto manifest = pendingUpdateManifest();
    // Dismissing hides only the announcement. pendingUpdateManifest still returns the version, so
    // it can be installed, and a release with a different version is announced as usual.
    if (manifest && manifest->version.description() == dismissedUpdateVersion()) {
        return std::nullopt;
    }
    return manifest;
}

bool UpdateController::isUpdateServiceConfigured() const {
    return env_.updateServiceBaseURL.has_value() || ServiceBaseURL::isConfigured();
}

bool UpdateController::canInstallUpdates() const {
    return AppSelfInstaller::canStage(env_.installerTools);
}

bool UpdateController::isUpdateBusy() const {
    const Kind kind = updateState().kind;
    // Available and ReadyToInstall are not busy: they wait for the user, and a new check may run
    // meanwhile.
    return kind == Kind::Checking || kind == Kind::Downloading ||
           kind == Kind::VerifyingAndInstalling;
}

// Remembers the pending version as unwanted, in memory and for later runs. The update state itself
// stays as it is.
void UpdateController::dismissUpdate() {
    const auto manifest = pendingUpdateManifest();
    if (!manifest) {
        return;
    }
    assignDismissedUpdateVersion(manifest->version.description());
    Preferences::setValue(dismissedKey, dismissedUpdateVersion_);
}

bool UpdateController::consumeReopenSettingsAfterUpdate() {
    auto settings = Preferences::open();
    const bool reopen = settings->value(reopenKey, false).toBool();
    if (reopen) {
        // Removing the flag makes the answer true once per installed update. The completed-version
        // key is a separate record and is not touched here.
        settings->remove(reopenKey);
    }
    return reopen;
}
