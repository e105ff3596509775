// A small program built on the application state with real files, for the
// termination tests: it runs the state's timers, installs the termination
// watcher, and takes commands on its standard input, one per line:
//   line <text>   append a recognised line, as the intake does
//   record        start a session on system audio
// It answers on standard output: "ready <notice>" once running, "appended
// <count>" after each line, "recording" once a session runs (or "recording
// failed: <why>"), and "exited" when its event loop has ended.
//   --draft-interval-ms <n>   the autosave interval (default 15000)
//   --live-system-audio <ms>  system audio from the sound server (PULSE_SERVER)
//                             in place of a fake; each stop of such a capture
//                             waits <ms> first, as a slow server would, and
//                             says "system capture stopped" when done

#include "AppFakes.h"
#include "ScriptedLLMClient.h"
#include "app/AppState.h"
#include "app/LiveCaptureBackend.h"
#include "app/MainThreadPost.h"
#include "app/TerminationWatcher.h"
#include "data/CredentialVault.h"
#include "platform/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

void say(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The live system capture, its stop slowed down and reported.
class ReportedSystemAudio final : public SystemAudioSource {
public:
    ReportedSystemAudio(std::unique_ptr<SystemAudioSource> live,
                        std::chrono::milliseconds stopDelay)
        : live_(std::move(live)), stopDelay_(stopDelay) {}
    std::expected<void, QString> start() override {
        live_->onStopped = onStopped;
        return live_->start();
    }
    void stop() override {
        std::this_thread::sleep_for(stopDelay_);
        live_->stop();
        say(QStringLiteral("system capture stopped"));
    }

private:
    std::unique_ptr<SystemAudioSource> live_;
    std::chrono::milliseconds stopDelay_;
};

class ReportedCaptures final : public CaptureBackend {
public:
    explicit ReportedCaptures(std::chrono::milliseconds stopDelay) : stopDelay_(stopDelay) {}
    std::unique_ptr<SystemAudioSource>
    makeSystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring) override {
        return std::make_unique<ReportedSystemAudio>(live_.makeSystemAudioCapture(std::move(ring)),
                                                     stopDelay_);
    }
    std::unique_ptr<MicrophoneSource>
    makeMicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring) override {
        return live_.makeMicrophoneCapture(std::move(ring));
    }
    std::vector<AudioInputDevice> listInputDevices() override { return live_.listInputDevices(); }

private:
    LiveCaptureBackend live_;
    std::chrono::milliseconds stopDelay_;
};

AppEnvironment probeEnvironment(int draftIntervalMs,
                                std::optional<std::chrono::milliseconds> liveStopDelay) {
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    // Nothing answers here, so the start-up task's requests fail at once.
    env.ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    env.updateServiceBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    auto llm = std::make_shared<ScriptedLLMClient>();
    env.makeLLMClient = [llm](const LLMClientSettings&) -> std::shared_ptr<const LLMClient> { return llm; };
    if (liveStopDelay) {
        env.captures = std::make_shared<ReportedCaptures>(*liveStopDelay);
    } else {
        env.captures = std::make_shared<FakeCaptures>();
    }
    env.recognizers = std::make_shared<FakeRecognizers>();
    env.permissions = std::make_shared<FakePermissions>();
    env.loginItem = std::make_shared<FakeLoginItem>();
    env.desktop = std::make_shared<FakeDesktop>();
    env.saveDialog = std::make_shared<FakeSaveDialog>();
    env.shell = std::make_shared<RecordingShell>();
    env.startBackgroundWork = true;
    env.intervals.draftSave = std::chrono::milliseconds(draftIntervalMs);
    return env;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int draftIntervalMs = 15000;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--draft-interval-ms")); at >= 0 && at + 1 < args.size()) {
        draftIntervalMs = args.at(at + 1).toInt();
    }
    std::optional<std::chrono::milliseconds> liveStopDelay;
    if (const qsizetype at = args.indexOf(QStringLiteral("--live-system-audio"));
        at >= 0 && at + 1 < args.size()) {
        liveStopDelay = std::chrono::milliseconds(args.at(at + 1).toInt());
    }
    CredentialVault::useSecretStore(std::make_shared<InMemorySecretStore>());

    AppState state(probeEnvironment(draftIntervalMs, liveStopDelay));
    TerminationWatcher watcher(state);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (command.startsWith(QStringLiteral("line "))) {
                TranscriptLine line;
                line.text = command.mid(5);
                line.date = QDateTime::currentDateTime();
                state.transcript().append(line);
                state.assignDraftDirty(true);
                say(QStringLiteral("appended %1").arg(state.transcript().count()));
            } else if (command == QStringLiteral("record")) {
                // The fake recognisers make a remote engine without a server.
                state.assignAsrBackend(AppState::ASRBackend::Remote);
                state.assignSource(AudioSource::system());
                continueOnMainThread(&state, state.start(), [&state] {
                    say(state.phase() == AppState::Phase::Running
                            ? QStringLiteral("recording")
                            : QStringLiteral("recording failed: ") + state.phaseMessage());
                });
            }
        }
    });

    QMetaObject::invokeMethod(
        &app, [&] { say(QStringLiteral("ready ") + state.notice().value_or(QString())); }, Qt::QueuedConnection);
    const int code = app.exec();
    say(QStringLiteral("exited"));
    return code;
}
