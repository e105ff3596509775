import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components
import Quillmere.Panel

// A button without chrome: its label is all there is, and the whole label
// takes the click. It never takes the keyboard focus, so a click leaves the
// focus where it was (an open line editor keeps it).
AbstractButton {
    id: control

    // Shown after the kit's delay while the pointer rests on it.
    property string toolTip

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    padding: 0
    background: null

    ToolTipArea {
        text: control.toolTip
    }
}
