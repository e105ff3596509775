#include "ui/panel/PanelCommand.h"
#include "app/AudioCapture.h"

#include "app/AppState.h"
#include "app/DesktopPort.h"
#include "app/ExportController.h"
#include "app/LoginSwitch.h"
#include "app/ShellPort.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "ui/components/HelpManual.h"

#include <QCoreApplication>
#include <QMetaEnum>

namespace {

template <typename E> QString keyOf(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

} // namespace

bool operator==(const PanelCommand& a, const PanelCommand& b) {
    using Kind = PanelCommand::Kind;
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case Kind::SetWindowMode:
        return a.mode == b.mode;
    case Kind::OpenSettings:
        return a.tab == b.tab;
    case Kind::SetSource:
        return a.source == b.source;
    case Kind::SetLanguage:
        return a.language == b.language;
    default:
        return true;
    }
}

void PanelCommand::run(AppState& state) const {
    switch (kind) {
    case Kind::None:
        break;
    case Kind::SetWindowMode:
        state.windows()->setWindowMode(mode);
        break;
    case Kind::OpenSettings:
        state.windows()->openSettings(tab);
        break;
    case Kind::CheckForUpdates:
        (void)state.update()->checkForUpdates(true, true);
        break;
    case Kind::OpenHelpManual:
        // A failure to open it is not reported.
        if (const auto& desktop = state.environment().desktop; desktop && HelpManual::url()) {
            desktop->open(*HelpManual::url());
        }
        break;
    case Kind::ToggleLaunchAtLogin:
        state.login()->toggle();
        break;
    case Kind::Quit:
        state.handleTermination();
        if (const auto& shell = state.environment().shell) {
            shell->quit();
        } else {
            QCoreApplication::quit();
        }
        break;
    case Kind::SetSource:
        state.setSource(source);
        break;
    case Kind::RefreshInputDevices:
        (void)state.audioCapture()->refreshInputDevices();
        break;
    case Kind::SetLanguage:
        state.setLanguage(language);
        break;
    case Kind::ExportHTML:
        state.exports()->exportStructuredHTML();
        break;
    case Kind::CopyMarkdown:
        state.exports()->copyMarkdownToClipboard();
        break;
    }
}

QString describe(const PanelCommand& command) {
    using Kind = PanelCommand::Kind;
    static const char* const names[] = {"None",
                                        "SetWindowMode",
                                        "OpenSettings",
                                        "CheckForUpdates",
                                        "OpenHelpManual",
                                        "ToggleLaunchAtLogin",
                                        "Quit",
                                        "SetSource",
                                        "RefreshInputDevices",
                                        "SetLanguage",
                                        "ExportHTML",
                                        "CopyMarkdown"};
    QString text = QString::fromLatin1(names[int(command.kind)]);
    switch (command.kind) {
    case Kind::SetWindowMode:
        return text + '(' + keyOf(command.mode) + ')';
    case Kind::OpenSettings:
        return text + '(' + keyOf(command.tab) + ')';
    case Kind::SetSource:
        return text + '(' + keyOf(command.source.kind) + ", " + command.source.deviceUID + ')';
    case Kind::SetLanguage:
        return text + '(' + keyOf(command.language) + ')';
    default:
        return text;
    }
}
