import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// One of the three window modes: a mark and a title on a rounded tile; the
// whole tile takes the tap.
Rectangle {
    id: tile

    // {mode, title, selected}
    property var option
    readonly property string title: option ? option.title : ""
    readonly property bool selected: option ? option.selected : false
    signal clicked

    Layout.fillWidth: true
    Layout.preferredWidth: 1

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 13
    radius: 7
    color: selected ? Theme.infoFill : Theme.neutralFill
    border.width: selected ? 1.4 : 1
    border.color: selected ? Theme.accentBorder : Theme.neutralBorder
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checked: selected

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5
        Icon {
            name: tile.selected ? "checkmark.circle.fill" : "circle"
            size: 11
            color: tile.selected ? Theme.accentText : Theme.mutedText
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: tile.title
            font.pixelSize: 11
            font.weight: tile.selected ? Font.DemiBold : Font.Normal
            color: Theme.strongText
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.clicked()
    }
}
