import QtQuick
import Quillmere.Components
import Quillmere.Panel
import Quillmere.Shell

// The panel in a window of its own; a new panel each time the window is made.
Window {
    id: window

    required property PanelController controller
    required property WindowActions actions

    title: "Quillmere"
    minimumWidth: 360
    minimumHeight: 420
    color: Theme.windowBackground

    PanelView {
        anchors.fill: parent
        controller: window.controller
        fillsWindow: true
        shown: window.visible
    }

    WindowShortcuts {
        actions: window.actions
        window: window
    }

    QuitConfirmation {
        id: quitConfirmation
        actions: window.actions
    }

    // A close that would end the program while it records asks first.
    function askBeforeQuitting() {
        quitConfirmation.open();
    }
}
