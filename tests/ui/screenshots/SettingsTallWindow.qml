import QtQuick
import Quillmere.Components
import Quillmere.Settings

// The settings window's content in a window tall enough to show a whole
// tab without scrolling, for the pictures of the longer tabs.
Window {
    id: window

    required property QtObject state

    color: Theme.windowBackground

    SettingsCenterView {
        anchors.fill: parent
        windows: window.state.windows
        session: window.state.session
        audioCapture: window.state.audioCapture
        backends: window.state.backends
        connectionTests: window.state.connectionTests
        offlineModel: window.state.offlineModel
        ollama: window.state.ollama
        languageModel: window.state.languageModel
        domain: window.state.domain
        login: window.state.login
        desktop: window.state.desktop
        update: window.state.update
    }
}
