import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// A button without chrome: its label is all there is, and the whole label
// takes the click. A click leaves the keyboard focus where it was (an open
// line editor keeps it); Tab reaches it, and Space, Return or Enter press
// it while it shows the kit's focus ring.
AbstractButton {
    id: control

    // Shown after the kit's delay while the pointer rests on it.
    property string toolTip
    // The label's corner radius, for the focus ring.
    property alias focusRadius: ring.cornerRadius

    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: 0
    background: null
    Accessible.name: text.length > 0 ? text : toolTip
    // A screen reader's press is a click: Qt 6.4 leaves the action to the
    // item.
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    ToolTipArea {
        text: control.toolTip
    }
    FocusRing {
        id: ring
    }
}
