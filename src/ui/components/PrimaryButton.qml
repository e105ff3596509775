import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// The kit's filled, high-contrast button; tintColor replaces its blue;
// compact is the smaller variant. An optional icon stands before the text.
// Space, Return or Enter press it while it shows the kit's focus ring.
Button {
    id: control

    property bool compact: false
    property color tintColor: "transparent"
    property string iconName
    // Reading Theme.dark ties the look to the appearance.
    readonly property var look: {
        Theme.dark;
        return Theme.buttonLook(Theme.Primary, compact, enabled, down, tintColor);
    }

    leftPadding: look.paddingH
    rightPadding: look.paddingH
    topPadding: look.paddingV
    bottomPadding: look.paddingV
    hoverEnabled: true
    Accessible.name: text
    // A screen reader's press is a click: Qt 6.4 leaves the action to the
    // item.
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Row {
        spacing: 4
        opacity: control.look.labelOpacity

        Icon {
            visible: control.iconName.length > 0
            name: control.iconName
            size: control.look.fontSize + 1
            color: control.look.label
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            font.pointSize: Theme.points(control.look.fontSize)
            font.weight: control.look.fontWeight
            color: control.look.label
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        radius: control.look.radius
        color: control.look.fill
        border.width: 1
        border.color: control.look.border
    }

    FocusRing {
        cornerRadius: control.look.radius
    }
}
