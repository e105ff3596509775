import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// The shared tool tip: put one inside any item; it fills it and shows `text`
// after the kit's short delay while the pointer rests there. Drawn in the
// kit's colours: the style's own tip is a light box in the dark appearance.
Item {
    id: area
    property string text
    readonly property alias shown: tip.visible

    anchors.fill: parent

    HoverHandler {
        id: hover
    }

    ToolTip {
        id: tip
        objectName: "toolTip"
        visible: hover.hovered && area.text.length > 0
        delay: Theme.toolTipDelay
        text: area.text
        padding: 6
        contentItem: Text {
            text: tip.text
            font.pointSize: Theme.points(11)
            color: Theme.strongText
            wrapMode: Text.Wrap
        }
        background: Rectangle {
            color: Theme.cardFill
            border.color: Theme.cardBorder
            border.width: 1
            radius: 5
        }
    }
}
