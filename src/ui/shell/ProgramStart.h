#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The checks the program makes before it touches anything.
namespace ProgramStart {

// The argument a relaunched instance is started with: it waits for the old
// instance to let go of the session's name.
inline constexpr auto afterRelaunchArgument = "--after-relaunch";
inline constexpr auto busName = "com.oskel.quillmere";

// The windowing platform to ask Qt for, from the environment. The shell's
// placement and stay-on-top hints need X11, so a Wayland session with
// XWayland runs on it; an explicit QT_QPA_PLATFORM is left alone.
struct Display {
    std::optional<QString> platform; // for QT_QPA_PLATFORM; none keeps Qt's choice
    std::optional<QString> problem;  // a message for stderr when nothing can show
};
Display chooseDisplay(const std::function<QString(const char*)>& env);

// Refused: the bus's policy lets no program own the name (a bus of another
// user, or one set up so); nobody holds it, so no other instance is running
// that could be told.
enum class Claim { Owned, AlreadyRunning, NoBus, Refused };
// Takes the session's one-instance name. With a wait, keeps trying for that
// long (a relaunched instance waits for its predecessor to quit).
Claim claimInstance(QDBusConnection bus, const QString& name, std::chrono::milliseconds wait);

// Qt's own texts (the file dialog's columns and sidebar, standard buttons,
// the text fields' context menus) in Chinese, as the rest of the program
// speaks: installs Qt's zh_CN catalogues from Qt's translations folder.
// False when they are not installed; Qt's texts then stay English.
bool installQtTranslations();

} // namespace ProgramStart

// Starts the program anew: the executable is given as the program to run,
// never inside a shell's text, so its path may hold anything. False when it
// could not be started.
namespace Relaunch {

bool start(const QString& executablePath, const QStringList& extraArguments = {});

} // namespace Relaunch
