#pragma once

#include "app/AudioSource.h"
#include "app/StateEnums.h"

#include <QPointer>
#include <QString>

#include <functional>

class AudioCapture;
class DesktopLinks;
class ExportController;
class LiveSession;
class LoginSwitch;
class UpdateController;
class WindowController;

// What a row of one of the panel's menus does, as a value: the menus are
// built as plain lists that tests compare, and the chosen row's command is
// run on the parts it acts on afterwards.
struct PanelCommand {
    enum class Kind {
        None,
        SetWindowMode,
        OpenSettings,
        CheckForUpdates,
        OpenHelpManual,
        ToggleLaunchAtLogin,
        Quit,
        SetSource,
        RefreshInputDevices,
        SetLanguage,
        ExportHTML,
        CopyMarkdown,
    };

    Kind kind = Kind::None;
    StateEnums::WindowMode mode = StateEnums::WindowMode::Popover;
    StateEnums::SettingsTab tab = StateEnums::SettingsTab::Audio;
    AudioSource source{};
    StateEnums::AudioLanguage language = StateEnums::AudioLanguage::Auto;

    static PanelCommand of(Kind kind) { return {.kind = kind}; }
    static PanelCommand windowMode(StateEnums::WindowMode mode) {
        return {.kind = Kind::SetWindowMode, .mode = mode};
    }
    static PanelCommand settings(StateEnums::SettingsTab tab) {
        return {.kind = Kind::OpenSettings, .tab = tab};
    }
    static PanelCommand setSource(const AudioSource& source) {
        return {.kind = Kind::SetSource, .source = source};
    }
    static PanelCommand setLanguage(StateEnums::AudioLanguage language) {
        return {.kind = Kind::SetLanguage, .language = language};
    }

    // Only what the kind uses takes part.
    friend bool operator==(const PanelCommand& a, const PanelCommand& b);

    // What the commands act on, held weakly: a command whose part is
    // missing, or gone by the time it runs, does nothing.
    struct Parts {
        QPointer<WindowController> windows{};
        QPointer<UpdateController> update{};
        QPointer<LoginSwitch> login{};
        QPointer<DesktopLinks> desktop{};
        QPointer<LiveSession> session{};
        QPointer<AudioCapture> audioCapture{};
        QPointer<ExportController> exports{};
        // Runs the termination handler and ends the program.
        std::function<void()> quit{};
    };

    void run(const Parts& on) const;
};

// For test messages: "OpenSettings(AI)", "SetSource(Microphone, usb-1)".
QString describe(const PanelCommand& command);
