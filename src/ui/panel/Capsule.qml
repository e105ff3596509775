import QtQuick
import Quillmere.Components
import Quillmere.Panel

// A capsule behind a label: `content` sits inside the given insets on a fill
// with a one-pixel outline (none while `border` is transparent).
Rectangle {
    id: capsule

    default property alias content: holder.data
    property real insetH: 6
    property real insetV: 1
    property color fill: Theme.cardFill
    property color outline: "transparent"

    implicitWidth: holder.childrenRect.width + 2 * insetH
    implicitHeight: holder.childrenRect.height + 2 * insetV
    radius: height / 2
    color: fill
    border.width: outline.a > 0 ? 1 : 0
    border.color: outline

    Item {
        id: holder
        x: capsule.insetH
        y: capsule.insetV
        width: childrenRect.width
        height: childrenRect.height
    }
}
