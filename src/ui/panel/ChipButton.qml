import QtQuick
import Quillmere.Components
import Quillmere.Panel

// A banner's action chip: its title in the accent colour on a capsule with
// an accent outline.
PlainButton {
    id: control

    property real fontSize: TextStyle.caption

    focusRadius: height / 2

    contentItem: Capsule {
        insetH: 7
        insetV: 2
        fill: Theme.cardFill
        outline: Theme.accentBorder

        Text {
            text: control.text
            font.pointSize: Theme.points(control.fontSize)
            font.weight: Font.Bold
            color: Theme.accentText
        }
    }
}
