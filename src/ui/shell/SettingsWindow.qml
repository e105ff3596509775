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

    Item {
        anchors.fill: parent
        focus: true
        // Esc closes the window unless something inside used it (an open
        // menu or sheet closes first).
        Keys.onEscapePressed: window.actions.trigger(WindowActions.CloseWindow, window)

        SettingsCenterView {
            anchors.fill: parent
            state: window.state
        }
    }

    WindowShortcuts {
        actions: window.actions
        window: window
    }
}
