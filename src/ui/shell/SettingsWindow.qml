import QtQuick
import Quillmere.Components
import Quillmere.Settings
import Quillmere.Shell

// The settings window; the shell titles it after the active tab.
Window {
    id: window

    // The parts the settings show.
    required property WindowController windows
    required property LiveSession session
    required property AudioCapture audioCapture
    required property BackendSettings backends
    required property ConnectionTests connectionTests
    required property OfflineModelController offlineModel
    required property OllamaController ollama
    required property LanguageModel languageModel
    required property DomainSettings domain
    required property LoginSwitch login
    required property DesktopLinks desktop
    required property UpdateController update
    required property WindowActions actions

    minimumWidth: 740
    minimumHeight: 540
    color: Theme.windowBackground

    Item {
        anchors.fill: parent
        focus: true
        // Esc closes the window unless something inside used it (an open
        // menu or sheet closes first).
        Keys.onEscapePressed: window.actions.trigger(WindowActions.CloseWindow, window)

        SettingsCenterView {
            anchors.fill: parent
            windows: window.windows
            session: window.session
            audioCapture: window.audioCapture
            backends: window.backends
            connectionTests: window.connectionTests
            offlineModel: window.offlineModel
            ollama: window.ollama
            languageModel: window.languageModel
            domain: window.domain
            login: window.login
            desktop: window.desktop
            update: window.update
        }
    }

    WindowShortcuts {
        actions: window.actions
        window: window
    }
}
