#include "app/AppState.h"

#include "app/AppLogging.h"
#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/CommandReceiver.h"
#include "app/ExportController.h"
#include "app/LineEditing.h"
#include "app/LiveIntake.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/SystemCaptureLane.h"
#include "app/SystemPermissions.h"
#include "app/TranscriptMapping.h"
#include "app/UpdateController.h"
#include "app/UserFileReload.h"
#include "app/WindowController.h"
#include "data/Preferences.h"
#include "data/SessionLog.h"
#include "data/SessionStore.h"
#include "platform/LongJobs.h"

#include <QPointer>
#include <QPromise>
#include <algorithm>
#include <chrono>

namespace {

// How long the exit waits for the draft queue, the capture worker and the
// cancelled long jobs together: enough for any draft write on a working disk,
// a stream's stop on a working sound server and a transfer's next look at its
// stop token, short enough that a stuck one cannot hold up a logout.
constexpr std::chrono::seconds exitDrainLimit{3};
// Of that, what the last speech's recognition leaves for what follows it:
// handing in what it gives up, the archive, and the draft's and the
// capture's waits (which have been under way meanwhile). The speech has the
// rest: a slow recogniser needs every moment of it.
constexpr std::chrono::milliseconds keptFromSpeech{500};

} // namespace

void AppState::handleTermination() {
    if (hasHandledTermination_) {
        return;
    }
    hasHandledTermination_ = true;
    // First, so that they wind down while the session is put away.
    cancelLongJobs();
    const auto deadline = std::chrono::steady_clock::now() + exitDrainLimit;

    editing_->commitOpen();
    // A key still being typed when the program ends is kept.
    backends_->storeEditedKeys();
    if (session_->phase() == Phase::Starting || session_->phase() == Phase::Running) {
        stop();
    }
    // What was said last goes into the archive too: recognised if there is
    // time, else as a line saying it could not be.
    live_->waitForFinishingSpeech(deadline - keptFromSpeech);
    if (!session_->viewingHistory() && !archiveCurrentSession()) {
        // The session stays on disk only as the draft, which the next launch
        // takes into the history: bring it up to date.
        saveDraftIfDirty();
    }
    // What the archive queued (the draft's removal) or, after a failed
    // archive, the draft write queued last must land before the process
    // ends. The system stream's stop, queued by stop() above, must run too:
    // left queued, it would run while the exit tears down the sound-server
    // connection it uses. Both queues work meanwhile, so one deadline serves
    // both waits; the draft comes first, as losing it costs the user most.
    if (!BackendSettings::waitForKeyWrites(deadline)) {
        qCWarning(lcApp) << "key vault writes still pending at exit after" << exitDrainLimit.count()
                         << "s";
    }
    if (!SessionStore::waitForDraftWrites(deadline)) {
        qCWarning(lcApp) << "draft writes still pending at exit after" << exitDrainLimit.count()
                         << "s";
    }
    if (!SystemCaptureLane::waitForPending(deadline)) {
        qCWarning(lcApp) << "system-audio capture still stopping at exit after"
                         << exitDrainLimit.count() << "s";
    }
    // A reload of the term list or scene may be reading or logging; no new
    // one starts after this handler.
    if (!UserFileReload::waitForPending(deadline)) {
        qCWarning(lcApp) << "term list or scene still being read at exit after"
                         << exitDrainLimit.count() << "s";
    }
    // A transfer notices its token within about a second. One that has not
    // ended by the deadline is stuck in a call that ignores it; the program's
    // main then leaves without it.
    if (!LongJobs::waitForDone(deadline)) {
        qCWarning(lcApp) << "long jobs still running at exit after" << exitDrainLimit.count()
                         << "s";
    }
}

void AppState::cancelLongJobs() {
    exitStop_.request_stop();
    // Through the operations the user has, which show nothing as a failure.
    ollama_->cancelPull();
    offlineModel_->cancelDownload();
    if (update_->isRunning()) {
        update_->cancelUpdateDownload();
    }
    // An export stops where it is: a summary under way ends without a page
    // (the page without it is not what was asked for); a page already being
    // written still lands, as its writer is waited for at exit.
    exports_->cancelForQuit();
}

void AppState::saveForSessionEnd() {
    // Some desktops ask at mere checkpoints, so the user may be typing: the
    // editor stays open with its text. Should the session end without a
    // quit after all, the draft holds what was typed, with the recognised
    // text kept as the line's original, as a save would leave it. The next
    // autosave brings the draft back to the lines as shown.
    const auto edited = session_->viewingHistory() ? std::nullopt : editing_->applied();
    auto snapshot = edited ? sessionSnapshot(session_->currentSessionID()) : std::nullopt;
    if (snapshot) {
        snapshot->lines[edited->first] = TranscriptMapping::toStored(edited->second);
        SessionStore::scheduleDraftSave(*snapshot);
        session_->assignDraftDirty(true);
    } else {
        saveDraftIfDirty();
    }
    if (!SessionStore::waitForDraftWrites(exitDrainLimit)) {
        qCWarning(lcApp) << "draft writes still pending at the session's end after"
                         << exitDrainLimit.count() << "s";
    }
}

QFuture<void> AppState::runStartupTask() {
    return continueOnMainThread(this, ollama_->refresh(),
                                [this] { return update_->checkForUpdates(false, false); });
}

void AppState::setLanguage(AudioLanguage language) {
    if (language == this->session_->language()) {
        return;
    }
    session_->assignLanguage(language);
    Preferences::setValue(QStringLiteral("audioLanguage"), rawValue(language));
    applyLanguageToEngine();
    sessionLog(QStringLiteral("language: ") + rawValue(language));
}

QFuture<void> AppState::selectMicrophoneCommand(const std::optional<QString>& uid, bool andStart) {
    // What comes while the devices are listed has the last word: after a
    // stop the microphone is still chosen, but this start does not happen;
    // after a newer choice, this one does nothing.
    const quint64 session = workers_->sessionGeneration;
    const quint64 choice = ++workers_->microphoneChoice;
    return continueOnMainThread(
        this, audioCapture_->refreshInputDevices(),
        [this, uid, andStart, session, choice]() -> QFuture<void> {
            if (choice != workers_->microphoneChoice) {
                return QtFuture::makeReadyFuture();
            }
            const std::vector<AudioInputDevice>& devices = audioCapture_->inputDevices();
            if (devices.empty()) {
                sessionLog(QStringLiteral("selectMic: no input devices found"));
                return QtFuture::makeReadyFuture();
            }
            auto chosen = devices.begin();
            if (uid) {
                const auto match = std::find_if(
                    devices.begin(), devices.end(),
                    [&](const AudioInputDevice& device) { return device.uid == *uid; });
                if (match != devices.end()) {
                    chosen = match;
                }
            }
            const AudioInputDevice device = *chosen;
            sessionLog(QStringLiteral("selectMic: ") + device.name);
            const bool stoppedSince = session != workers_->sessionGeneration;
            setSource(AudioSource::microphone(device.uid));
            if (!andStart || stoppedSince) {
                return QtFuture::makeReadyFuture();
            }
            return start();
        });
}

QFuture<void> AppState::requestPermissionCommand() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();
    if (!env_->permissions) {
        promise->finish();
        return finished;
    }
    const QPointer<AppState> self(this);
    env_->permissions->requestScreenCapture([self, promise](bool granted) {
        if (self) {
            sessionLog(QStringLiteral("permission request result: ") +
                       (granted ? QStringLiteral("true") : QStringLiteral("false")));
        }
        promise->finish();
    });
    return finished;
}

void AppState::registerCommands() {
    // Owned by the state: the program keeps its one state for its whole life,
    // and a state made in a test takes its subscriptions with it.
    CommandReceiver* receiver = makeCommandReceiver().release();
    receiver->setParent(this);
    receiver->listen();
}

std::unique_ptr<CommandReceiver> AppState::makeCommandReceiver() {
    return std::make_unique<CommandReceiver>(
        *env_, *this,
        CommandReceiver::Hooks{
            .start = [this] { (void)start(); },
            .stop = [this] { stop(); },
            .togglePin = [this] { windows_->toggleDetachedWindow(); },
            .exportHTML = [this] { exports_->exportStructuredHTML(); },
            // Matched exactly; anything else, or no string, means automatic.
            .selectLanguage =
                [this](const std::optional<QString>& code) {
                    setLanguage(StateEnums::audioLanguageFromRaw(code.value_or(QString())));
                },
            .selectMicrophone = [this](const std::optional<QString>& uid,
                                       bool start) { (void)selectMicrophoneCommand(uid, start); },
            .requestPermission = [this] { (void)requestPermissionCommand(); }});
}
