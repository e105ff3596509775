import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The detached window's pin: "已置顶" with a filled pin while the window
// floats, "置顶" with a bring-to-front glyph otherwise (the icon font has no
// outline pin to tilt).
PlainButton {
    id: control

    required property ToolbarModel toolbar
    // Only the pin, without its words.
    property bool compact: false

    toolTip: toolbar.pinToolTip
    onClicked: toolbar.togglePin()
    focusRadius: height / 2

    contentItem: Capsule {
        insetH: 6.5
        insetV: 2.5
        fill: control.toolbar.floating ? Theme.infoFill : Theme.neutralFill
        outline: control.toolbar.floating ? Theme.accentBorder : Theme.neutralBorder

        Row {
            spacing: 3
            readonly property color ink: control.toolbar.floating ? Theme.accentText : Theme.bodyText

            Icon {
                name: control.toolbar.pinIcon
                size: 10
                font.weight: Font.Bold
                color: parent.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "pinTitle"
                visible: !control.compact
                text: control.toolbar.pinTitle
                font.pointSize: Theme.points(10)
                font.weight: Font.Bold
                color: parent.ink
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
