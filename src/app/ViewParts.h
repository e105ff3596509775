#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class AudioCapture;
class BackendSettings;
class ConnectionTests;
class DesktopLinks;
class DomainSettings;
class ExportController;
class HistoryController;
class LanguageModel;
class LineEditing;
class LiveIntake;
class LiveSession;
class LoginSwitch;
class OfflineModelController;
class OllamaController;
class UpdateController;
class WindowController;

// The parts the windows show, as the program hands them to the shell, which
// hosts the windows: each window takes from here what its views show and
// hands each view only its own. Held weakly, since the shell outlives the
// parts on the way out.
struct ViewParts {
    QPointer<LiveSession> session;
    QPointer<LiveIntake> live;
    QPointer<LineEditing> editing;
    QPointer<HistoryController> history;
    QPointer<ExportController> exports;
    QPointer<DomainSettings> domain;
    QPointer<BackendSettings> backends;
    QPointer<LanguageModel> languageModel;
    QPointer<ConnectionTests> connectionTests;
    QPointer<OfflineModelController> offlineModel;
    QPointer<OllamaController> ollama;
    QPointer<AudioCapture> audioCapture;
    QPointer<UpdateController> update;
    QPointer<WindowController> windows;
    QPointer<LoginSwitch> login;
    QPointer<DesktopLinks> desktop;
    // Runs the program's once-only termination handler: a quit goes through
    // it before the application ends.
    std::function<void()> terminate;
    // The program's own file, which a relaunch starts again.
    QString executablePath;
};
