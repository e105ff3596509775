// A small program built on the application state with real files, for the
// termination tests: it runs the state's timers, installs the termination
// watcher, and takes commands on its standard input, one per line:
//   line <text>   append a recognised line, as the intake does
//   record        start a session on system audio
//   pull          pull an Ollama model
//   model         download the offline model
//   cancel-model  cancel that download
//   update        check for an update (by the user), then download it
//   export <path> export the live session with an AI summary
//   paint         paint an image, as a window's repaint does
//   block         take the main thread for good (says "blocked" first)
//   correct       put two corrections in flight: a line's live correction
//                 and the idle pass's over a line with an uncertain word
//   stuck         start jobs that ignore every stop request, on the long-job
//                 pool and on Qt's global pool
// It answers on standard output: "ready <notice>" once running, "appended
// <count>" after each line, "recording" once a session runs (or "recording
// failed: <why>"), "update <state>" once the check has answered (and the
// download begun), "exporting", "painted <ms>", "stuck", and "exited" when
// its event loop has ended. Like the program, it then leaves at once when a
// job is stuck, and says "nothing stuck" otherwise.
//   --draft-interval-ms <n>   the autosave interval (default 15000)
//   --live-system-audio <ms>  system audio from the sound server (PULSE_SERVER)
//                             in place of a fake; each stop of such a capture
//                             waits <ms> first, as a slow server would, and
//                             says "system capture stopped" when done
//   --server <url>            Ollama, the update service and the model mirror
//                             (<url>/m) at this address, and summaries from a
//                             real Ollama client there
//   --gui                     a GUI application (offscreen unless told otherwise)

#include "AppFakes.h"
#include "AppStateTestAccess.h"
#include "ScriptedLLMClient.h"
#include "app/ExportController.h"
#include "app/LiveCaptureBackend.h"
#include "app/LiveCorrection.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/RetroCorrection.h"
#include "app/TerminationWatcher.h"
#include "app/UpdateController.h"
#include "data/CredentialVault.h"
#include "llm/OllamaClient.h"
#include "platform/InMemorySecretStore.h"
#include "platform/LongJobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMetaEnum>
#include <QPainter>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cstdio>
#include <memory>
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
                                std::optional<std::chrono::milliseconds> liveStopDelay,
                                const std::optional<QUrl>& server) {
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    // Nothing answers at the default, so the start-up task's requests fail at once.
    const QUrl base = server.value_or(QUrl(QStringLiteral("http://127.0.0.1:9")));
    env.ollamaBaseURL = base;
    env.updateServiceBaseURL = base;
    if (server) {
        env.makeLLMClient = [base](const LLMClientSettings&) -> std::shared_ptr<const LLMClient> {
            return std::make_shared<OllamaClient>(QStringLiteral("qwen3:4b"), base);
        };
        env.modelMirrors = QStringList{base.toString() + QStringLiteral("/m")};
        // One file larger than anything the server will send.
        env.modelFiles =
            std::vector<LocalASRModelManager::ModelFile>{{.name = QStringLiteral("model.int8.onnx"),
                                                          .size = 100'000'000,
                                                          .sha256 = QString(64, QLatin1Char('0'))}};
    } else {
        auto llm = std::make_shared<ScriptedLLMClient>();
        env.makeLLMClient = [llm](const LLMClientSettings&) -> std::shared_ptr<const LLMClient> {
            return llm;
        };
    }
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

// A repaint's work: Qt's raster painter shares large fills out to the global
// thread pool and waits for them.
qint64 paintMilliseconds() {
    QElapsedTimer clock;
    clock.start();
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(20, 30, 40));
    painter.fillRect(image.rect(), QColor(200, 100, 50, 128));
    painter.end();
    return clock.elapsed();
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--gui") == 0) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv);
    QCoreApplication& app = *application;
    int draftIntervalMs = 15000;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--draft-interval-ms"));
        at >= 0 && at + 1 < args.size()) {
        draftIntervalMs = args.at(at + 1).toInt();
    }
    std::optional<std::chrono::milliseconds> liveStopDelay;
    if (const qsizetype at = args.indexOf(QStringLiteral("--live-system-audio"));
        at >= 0 && at + 1 < args.size()) {
        liveStopDelay = std::chrono::milliseconds(args.at(at + 1).toInt());
    }
    std::optional<QUrl> server;
    if (const qsizetype at = args.indexOf(QStringLiteral("--server"));
        at >= 0 && at + 1 < args.size()) {
        server = QUrl(args.at(at + 1));
    }
    CredentialVault::useSecretStore(std::make_shared<InMemorySecretStore>());

    AppState state(probeEnvironment(draftIntervalMs, liveStopDelay, server));
    TerminationWatcher watcher({.terminate = [&state] { state.handleTermination(); },
                                .saveForSessionEnd = [&state] { state.saveForSessionEnd(); }});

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
                state.session()->transcript().append(line);
                state.session()->assignDraftDirty(true, AppStateTestAccess::key());
                say(QStringLiteral("appended %1").arg(state.session()->transcript().count()));
            } else if (command == QStringLiteral("record")) {
                // The fake recognisers make a remote engine without a server.
                state.backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                                   AppStateTestAccess::key());
                state.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
                continueOnMainThread(&state, state.start(), [&state] {
                    say(state.session()->phase() == AppState::Phase::Running
                            ? QStringLiteral("recording")
                            : QStringLiteral("recording failed: ") + state.session()->phaseMessage());
                });
            } else if (command == QStringLiteral("pull")) {
                state.ollama()->pull(QStringLiteral("qwen3:4b"));
            } else if (command == QStringLiteral("model")) {
                state.offlineModel()->download(false);
            } else if (command == QStringLiteral("cancel-model")) {
                state.offlineModel()->cancelDownload();
            } else if (command == QStringLiteral("update")) {
                continueOnMainThread(
                    &state, state.update()->checkForUpdates(true, false), [&state] {
                        state.update()->downloadAndInstallUpdate();
                        say(QStringLiteral("update ") +
                            QString::fromLatin1(
                                QMetaEnum::fromType<UpdateUIState::Kind>().valueToKey(
                                    int(state.update()->updateState().kind))));
                    });
            } else if (command.startsWith(QStringLiteral("export "))) {
                state.exports()->startHTMLExport(
                    std::nullopt,
                    {.url = QUrl::fromLocalFile(command.mid(7)), .includeAISummary = true});
                say(state.exports()->exportProgressText() ? QStringLiteral("exporting")
                                                          : QStringLiteral("export not started"));
            } else if (command == QStringLiteral("stuck")) {
                // Jobs deaf to every token, as one stuck in a system call is.
                const auto deaf = [] { std::this_thread::sleep_for(std::chrono::seconds(60)); };
                (void)LongJobs::run(deaf);
                (void)QtConcurrent::run(deaf);
                say(QStringLiteral("stuck"));
            } else if (command == QStringLiteral("block")) {
                // The main thread taken for good, as a view laying out a
                // line of megabytes took it: no event is handled again.
                say(QStringLiteral("blocked"));
                for (;;) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
            } else if (command == QStringLiteral("correct")) {
                // The idle pass first: it stays away while a line waits for
                // its live correction.
                state.session()->transcript().append(
                    TranscriptLine{.text = QStringLiteral("第二句里有一个不确定的词语需要再问"),
                                   .uncertainWords = {QStringLiteral("不确定")},
                                   .date = QDateTime::currentDateTime()});
                (void)state.retro()->runIdlePass();
                const TranscriptLine pending{.text =
                                                 QStringLiteral("第一句话比较长需要交给模型校准"),
                                             .pendingCorrection = true,
                                             .date = QDateTime::currentDateTime()};
                state.session()->transcript().append(pending);
                state.correction()->schedule(pending.id, pending.text);
            } else if (command == QStringLiteral("paint")) {
                say(QStringLiteral("painted %1").arg(paintMilliseconds()));
            }
        }
    });

    QMetaObject::invokeMethod(
        &app, [&] { say(QStringLiteral("ready ") + state.session()->notice().value_or(QString())); },
        Qt::QueuedConnection);
    const int code = app.exec();
    say(QStringLiteral("exited"));
    LongJobs::exitIfStuck(code, std::chrono::seconds(1));
    say(QStringLiteral("nothing stuck"));
    return code;
}
