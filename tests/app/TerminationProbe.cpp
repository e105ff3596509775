// A small program built on the application state with real files, for the
// termination tests: it runs the state's timers, installs the termination
// watcher, and takes commands on its standard input, one per line:
//   line <text>   append a recognised line, as the intake does
// It answers on standard output: "ready <notice>" once running, "appended
// <count>" after each line and "exited" when its event loop has ended.
//   --draft-interval-ms <n>   the autosave interval (default 15000)

#include "AppFakes.h"
#include "ScriptedLLMClient.h"
#include "app/AppState.h"
#include "app/TerminationWatcher.h"
#include "data/CredentialVault.h"
#include "platform/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

AppEnvironment probeEnvironment(int draftIntervalMs) {
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    // Nothing answers here, so the start-up task's requests fail at once.
    env.ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    env.updateServiceBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    auto llm = std::make_shared<ScriptedLLMClient>();
    env.makeLLMClient = [llm](const LLMClientSettings&) -> std::shared_ptr<const LLMClient> { return llm; };
    env.captures = std::make_shared<FakeCaptures>();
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
    CredentialVault::useSecretStore(std::make_shared<InMemorySecretStore>());

    AppState state(probeEnvironment(draftIntervalMs));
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
            }
        }
    });

    QMetaObject::invokeMethod(
        &app, [&] { say(QStringLiteral("ready ") + state.notice().value_or(QString())); }, Qt::QueuedConnection);
    const int code = app.exec();
    say(QStringLiteral("exited"));
    return code;
}
