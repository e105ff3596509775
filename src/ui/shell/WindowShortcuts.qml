import QtQuick
import Quillmere.Shell

// The program's keys in every window: settings, close window, quit, help.
Item {
    id: keys

    required property WindowActions actions
    required property Window window

    Instantiator {
        model: keys.actions.shortcuts
        delegate: Shortcut {
            required property var modelData
            sequence: modelData.sequence
            context: Qt.WindowShortcut
            onActivated: keys.actions.trigger(modelData.command, keys.window)
        }
    }
}
