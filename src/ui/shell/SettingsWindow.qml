import QtQuick
import Quillmere.Components
import Quillmere.Settings
import Quillmere.Shell

// The settings window; the shell titles it after the active tab.
Window {
    id: window

    required property AppState state
    required property WindowActions actions

    minimumWidth: 740
    minimumHeight: 540
    color: Theme.windowBackground

    SettingsCenterView {
        anchors.fill: parent
        state: window.state
    }

    WindowShortcuts {
        actions: window.actions
        window: window
    }
}
