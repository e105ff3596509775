import QtQuick
import Quillmere.Components

// A label that opens a menu: a press anywhere on the label builds the rows
// from `source` and opens them below it. The label is any item.
Item {
    id: pill

    property MenuSource source
    property Item label
    readonly property alias menu: menu

    implicitWidth: label ? label.implicitWidth : 0
    implicitHeight: label ? label.implicitHeight : 0

    onLabelChanged: {
        if (label) {
            label.parent = pill;
            label.anchors.fill = pill;
        }
    }

    MouseArea {
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onPressed: menu.openBelow(pill)
    }

    AppMenu {
        id: menu
        source: pill.source
    }
}
