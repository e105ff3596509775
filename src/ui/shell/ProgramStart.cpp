/*
 * Holds the steps for starting and restarting the program: choosing the Qt platform from the
 * environment, claiming a bus name, loading Qt's translations and launching a successor. The
 * functions share no state and report through their return values, so the caller decides what a
 * failure means. Relaunch::start and claimInstance fit together: the successor carries the
 * after-relaunch argument, and a claim with a wait can outlast the old process's hold on the name.
 */
#include "ui/shell/ProgramStart.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QTranslator>

namespace ProgramStart {

Display chooseDisplay(const std::function<QString(const char*)>& env) {
    if (!env("QT_QPA_PLATFORM").isEmpty()) {
        return {};
    }
    const bool x11 = !env("DISPLAY").isEmpty();
    const bool wayland = !env("WAYLAND_DISPLAY").isEmpty();
    // X11 is looked at first, so a session with both variables set gets xcb, and the Wayland
    // message is left for one with no DISPLAY.
    if (x11) {
        return {.platform = QStringLiteral("xcb"), .problem = std::nullopt};
    }
    if (wayland) {
        return {.platform = std::nullopt, .problem = QStringLiteral(
                    "quillmere: this Wayland session has no XWayland (DISPLAY is not set); "
                    "Quillmere needs X11 or XWayland to place its windows.")};
    }
    return {.platform = std::nullopt, .problem = QStringLiteral(
                "quillmere: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                "start Quillmere from a desktop session.")};
}

Claim claimInstance(QDBusConnection bus, const QString& name, std::chrono::milliseconds wait) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return Claim::NoBus;
    }
    const QDeadlineTimer deadline(wait);
    while (true) {
        const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            return Claim::Owned;
        }
        if (!reply.isValid() && !bus.isConnected()) {
            return Claim::NoBus;
        }
        // Denied while nobody holds the name means that waiting cannot help. Denied while someone
        // does falls through to the retries and can end as AlreadyRunning.
        if (!reply.isValid() && reply.error().type() == QDBusError::AccessDenied &&
            !bus.interface()->isServiceRegistered(name).value()) {
            return Claim::Refused;
        }
        // Checked after the attempt, so a wait of 0 still gets one try.
        if (deadline.hasExpired()) {
            return Claim::AlreadyRunning;
        }
        QThread::msleep(100);
    }
}

bool installQtTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    bool any = false;
    // qtbase holds the widgets' and dialogs' texts; qtdeclarative the
    // Quick controls' few.
    for (const char* catalogue : {"qtbase", "qtdeclarative"}) {
        // Needs the application object to exist: as the parent it keeps an installed translator
        // alive. One catalogue that loads is enough for a true result.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"),
                             folder) &&
            QCoreApplication::installTranslator(translator)) {
            any = true;
        } else {
            delete translator;
        }
    }
    return any;
}

} // namespace ProgramStart

namespace Relaunch {

bool start(const QString& executablePath, const QStringList& extraArguments) {
    if (executablePath.isEmpty()) {
        return false;
    }
    QStringList arguments{QString::fromLatin1(ProgramStart::afterRelaunchArgument)};
    arguments += extraArguments;
    return QProcess::startDetached(executablePath, arguments);
}

} // namespace Relaunch
