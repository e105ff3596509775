import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components
import Quillmere.Panel

// A small one-line field with a rounded border, for the history browser's
// search and rename.
TextField {
    id: field

    font.pointSize: Theme.points(11)
    color: Theme.strongText
    placeholderTextColor: Theme.mutedText
    selectionColor: Theme.primaryTint
    selectedTextColor: "white"
    selectByMouse: true
    leftPadding: 7
    rightPadding: 7
    topPadding: 3
    bottomPadding: 3
    Accessible.name: placeholderText

    background: Rectangle {
        implicitWidth: 120
        radius: 5
        color: Theme.fieldFill
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.accentBorder : Theme.fieldBorder
    }
    FocusRing {
        cornerRadius: 5
    }
}
