import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components
import Quillmere.Panel

// A small indeterminate spinner in the ink of the text beside it, so it
// shows on dark and light surfaces alike.
BusyIndicator {
    id: spinner

    property real size: 14
    property color ink: Theme.bodyText

    running: visible
    implicitWidth: size
    implicitHeight: size
    padding: 0
    palette.dark: ink
}
