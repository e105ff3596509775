import QtQuick
import Quillmere.Components
import Quillmere.Settings

// The settings window's content in a window tall enough to show a whole
// tab without scrolling, for the pictures of the longer tabs.
Window {
    id: window

    required property AppState state

    color: Theme.windowBackground

    SettingsCenterView {
        anchors.fill: parent
        state: window.state
    }
}
