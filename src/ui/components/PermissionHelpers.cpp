/*
 * Opens the desktop's sound settings for one of two panes: a public method picks the pane,
 * soundSettings() chooses the program and its arguments, and open() starts it.
 */
#include "ui/components/PermissionHelpers.h"

#include <QProcess>
#include <QQmlEngine>
#include <QStandardPaths>

PermissionHelpers* PermissionHelpers::create(QQmlEngine*, QJSEngine*) {
    auto* helpers = new PermissionHelpers;
    // The object has no parent, so the engine it was made for is left to delete it.
    QQmlEngine::setObjectOwnership(helpers, QQmlEngine::JavaScriptOwnership);
    return helpers;
}

std::optional<PermissionHelpers::Command>
PermissionHelpers::soundSettings(Pane pane, const std::function<QString(const QString&)>& find) {
    const bool microphone = pane == Pane::Microphone;
    // pavucontrol's tabs: 2 is what records (the system-audio capture shows
    // there), 4 the input devices.
    const std::pair<QString, QStringList> candidates[] = {
        {QStringLiteral("pavucontrol"),
         {microphone ? QStringLiteral("--tab=4") : QStringLiteral("--tab=2")}},
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
    };
    // The table's order is the preference. With the microphone pane and pavucontrol found at
    // /usr/bin/pavucontrol, the result is that path with --tab=4, and the later entries are not
    // looked up.
    for (const auto& [name, arguments] : candidates) {
        const QString path = find(name);
        if (!path.isEmpty()) {
            return Command{path, arguments};
        }
    }
    return std::nullopt;
}

void PermissionHelpers::open(Pane pane) {
    const auto command = soundSettings(
        pane, [](const QString& name) { return QStandardPaths::findExecutable(name); });
    if (command) {
        // Detached, so the settings window outlives this program.
        QProcess::startDetached(command->program, command->arguments);
    }
}

void PermissionHelpers::openMicrophoneSettings() {
    open(Pane::Microphone);
}

void PermissionHelpers::openScreenCaptureSettings() {
    open(Pane::SystemAudio);
}
