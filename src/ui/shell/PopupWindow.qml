import QtQuick
import Quillmere.Components
import Quillmere.Panel
import Quillmere.Shell

// The tray popup: frameless, above other windows, 360 × 520, holding the
// panel for the life of the program.
Window {
    id: window

    required property PanelController controller
    required property WindowActions actions

    width: 360
    height: 520
    minimumWidth: 360
    maximumWidth: 360
    minimumHeight: 520
    maximumHeight: 520
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    title: "Quillmere"
    color: Theme.windowBackground

    Item {
        anchors.fill: parent
        focus: true
        // Esc closes the popup unless something inside used it.
        Keys.onEscapePressed: window.actions.trigger(WindowActions.CloseWindow, window)

        PanelView {
            anchors.fill: parent
            controller: window.controller
            fillsWindow: false
            shown: window.visible
        }
    }

    // A frameless window on a desktop of the same colour needs an edge.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.neutralBorder
    }

    WindowShortcuts {
        actions: window.actions
        window: window
    }
}
