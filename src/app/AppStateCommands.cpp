/*
 * Binds the hooks of a CommandReceiver to the state and carries out its language, microphone and
 * permission commands. registerCommands makes the receiver, hands it to the state as its parent
 * and starts it listening; from then on the hooks call back into the state. The hooks drop the
 * futures they get, so a command's outcome shows in the session or the log, not as a reply.
 */
#include "app/AppState.h"
#include "app/AudioCapture.h"

#include "app/CommandReceiver.h"
#include "app/ExportController.h"
#include "app/MainThreadPost.h"
#include "app/SystemPermissions.h"
#include "app/WindowController.h"
#include "data/Preferences.h"
#include "data/SessionLog.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>

void AppState::setLanguage(AudioLanguage language) {
    // Choosing the present language again writes no preference and leaves the engine alone.
    if (language == this->session_->language()) {
        return;
    }
    session_->assignLanguage(language);
    Preferences::setValue(QStringLiteral("audioLanguage"), rawValue(language));
    applyLanguageToEngine();
    sessionLog(QStringLiteral("language: ") + rawValue(language));
}

QFuture<void> AppState::selectMicrophoneCommand(const std::optional<QString>& uid) {
    // Refreshed first, so the choice falls on the devices present now and not on an older list.
    return continueOnMainThread(
        this, audioCapture_->refreshInputDevices(), [this, uid]() -> QFuture<void> {
            const std::vector<AudioInputDevice>& devices = audioCapture_->inputDevices();
            if (devices.empty()) {
                sessionLog(QStringLiteral("selectMic: no input devices found"));
                return QtFuture::makeReadyFuture();
            }
            // The first device is the fallback: with A and B present, the uid of B picks B, while
            // no uid or an unknown one picks A. The empty list was turned away above, so the
            // iterator can be dereferenced.
            auto chosen = devices.begin();
            if (uid) {
                const auto match = std::find_if(
                    devices.begin(), devices.end(),
                    [&](const AudioInputDevice& device) { return device.uid == *uid; });
                if (match != devices.end()) {
                    chosen = match;
                }
            }
            // A copy, because devices is a reference into audioCapture_: whatever setSource or
            // start does to that list cannot reach the uid in use.
            const AudioInputDevice device = *chosen;
            sessionLog(QStringLiteral("selectMic: ") + device.name);
            setSource(AudioSource::microphone(device.uid));
            return start();
        });
}

QFuture<void> AppState::requestPermissionCommand() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();
    // With nobody to ask, the future is handed back already finished, so a caller waiting on it is
    // not left hanging.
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

// Only builds the receiver; listening is left to registerCommands. The hooks capture the bare this
// pointer, so the receiver must not outlive the state.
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
            .selectMicrophone =
                [this](const std::optional<QString>& uid) { (void)selectMicrophoneCommand(uid); },
            .requestPermission = [this] { (void)requestPermissionCommand(); }});
}
