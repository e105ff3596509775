import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The detached window's pin: "已置顶" with an upright filled pin while the
// window floats, "置顶" with a pin tilted by 45° otherwise.
PlainButton {
    id: control

    required property ToolbarModel toolbar

    toolTip: toolbar.pinToolTip
    onClicked: toolbar.togglePin()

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
                font.weight: Font.DemiBold
                color: parent.ink
                rotation: control.toolbar.floating ? 0 : 45
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "pinTitle"
                text: control.toolbar.pinTitle
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: parent.ink
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
