// The program: one instance per desktop session, living in the tray.
#include "app/AppEnvironment.h"
#include "app/AppState.h"
#include "app/TerminationWatcher.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "platform/LongJobs.h"
#include "ui/components/Appearance.h"
#include "ui/components/Theme.h"
#include "ui/shell/DesktopShell.h"
#include "ui/shell/ExportSaveDialog.h"
#include "ui/shell/ProgramStart.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/RunningInstance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QQuickStyle>
#include <QTextStream>

#include <chrono>
#include <cstdio>

namespace {

// A relaunched instance gives its predecessor this long to quit.
constexpr std::chrono::seconds relaunchWait{5};
// A later launch gives the running instance this long to show its panel.
constexpr std::chrono::seconds panelRequestWait{5};

// How long the exit waits for short jobs still on Qt's global pool.
constexpr std::chrono::seconds shortJobGrace{1};

void say(const QString& message) {
    QTextStream(stderr) << message << '\n';
}

} // namespace

int main(int argc, char* argv[]) {
    const ProgramStart::Display display =
        ProgramStart::chooseDisplay([](const char* name) { return qEnvironmentVariable(name); });
    if (display.problem) {
        say(*display.problem);
        return 1;
    }
    if (display.platform) {
        qputenv("QT_QPA_PLATFORM", display.platform->toUtf8());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    // No display name: Qt would append it to every window title, and the
    // titles already name the program ("Quillmere 设置 — 通用").
    QApplication::setOrganizationName(QStringLiteral("oskel"));
    QApplication::setDesktopFileName(QStringLiteral("com.oskel.quillmere"));
    // The program lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Two instances would write the same draft and archive the same session
    // twice, so a second one leaves before it touches anything.
    const bool relaunched = QCoreApplication::arguments().contains(
        QString::fromLatin1(ProgramStart::afterRelaunchArgument));
    const auto claim = ProgramStart::claimInstance(
        QDBusConnection::sessionBus(), QString::fromLatin1(ProgramStart::busName),
        relaunched ? relaunchWait : std::chrono::seconds(0));
    if (claim == ProgramStart::Claim::AlreadyRunning) {
        // A launch while the program runs means "show me the program": the
        // running instance brings its panel to the front. A relaunched
        // instance whose predecessor never let go asks nothing of it.
        if (!relaunched &&
            RunningInstance::askToShowPanel(QDBusConnection::sessionBus(), panelRequestWait)) {
            say(QStringLiteral(
                "quillmere: Quillmere is already running in this session; its panel was brought "
                "to the front."));
            return 0;
        }
        say(relaunched ? QStringLiteral(
                             "quillmere: the instance this one replaces did not quit in time; this "
                             "launch exits without changing anything.")
                       : QStringLiteral(
                             "quillmere: Quillmere is already running in this session but did not "
                             "answer; this launch exits without changing anything."));
        return 1;
    }
    if (claim == ProgramStart::Claim::NoBus) {
        say(QStringLiteral(
            "quillmere: no session bus: a second instance cannot be told apart, and the "
            "command signals do not reach this one."));
    }
    if (claim == ProgramStart::Claim::Refused) {
        say(QStringLiteral(
                "quillmere: the session bus does not let this program own its name %1: a "
                "second instance cannot be told apart.")
                .arg(QString::fromLatin1(ProgramStart::busName)));
    }

    ProgramStart::installQtTranslations();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Theme::preferChineseFace();
    Appearance::instance().followPortal(QDBusConnection::sessionBus());

    auto shell = std::make_shared<DesktopShell>();
    AppEnvironment environment = AppEnvironment::live();
    environment.shell = shell;
    environment.saveDialog = std::make_shared<ExportSaveDialog>();
    AppState state(std::move(environment));

    // Every way of ending (Ctrl+Q, the tray's quit, SIGTERM, SIGINT, the
    // session's logout) runs the state's once-only termination handler.
    TerminationWatcher termination({.terminate = [&state] { state.handleTermination(); },
                                    .saveForSessionEnd = [&state] { state.saveForSessionEnd(); }});
    // The command signals on the session bus are subscribed to by the state
    // itself, as the last step of its start-up (a CommandReceiver it owns).

    shell->attach(state.viewParts());
    // Only the owner of the one-instance name is asked; without a bus there
    // is nobody to ask.
    RunningInstanceService panelRequests([&shell] { shell->bringPanelForward(); });
    if (claim == ProgramStart::Claim::Owned) {
        panelRequests.registerOn(QDBusConnection::sessionBus());
    }
    if (UpdateController::consumeReopenSettingsAfterUpdate()) {
        state.windows()->openSettings(AppState::SettingsTab::General);
    }

    const int status = QApplication::exec();
    shell->shutDown();
    // Everything that must be on disk is by now; a job that has not ended
    // does not keep the process.
    LongJobs::exitIfStuck(status, shortJobGrace);
    return status;
}
