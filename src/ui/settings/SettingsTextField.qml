import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// A one-line text field in the settings window's colours, with a rounded
// border that takes the accent while it has the focus.
TextField {
    id: field

    font.pointSize: Theme.points(11)
    color: Theme.strongText
    placeholderTextColor: Theme.mutedText
    selectionColor: Theme.infoFill
    selectedTextColor: Theme.strongText
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    selectByMouse: true

    background: Rectangle {
        radius: 6
        color: Theme.fieldFill
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.accentBorder : Theme.fieldBorder
    }
}
