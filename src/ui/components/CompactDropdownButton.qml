import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// A compact field that shows the current choice and opens its menu: the
// title, and an up-down chevron (at the trailing edge when minWidth is set).
MenuPill {
    id: control

    property string title
    // Negative: no minimum; the button is as wide as its content.
    property real minWidth: -1

    // Not drawn (the label is): what a screen reader says.
    text: title
    focusRadius: 6

    label: Rectangle {
        implicitWidth: Math.max(row.implicitWidth + 18, control.minWidth)
        implicitHeight: row.implicitHeight + 9
        radius: 6
        color: Theme.neutralFill
        border.width: 1
        border.color: Theme.neutralBorder

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 9
            anchors.rightMargin: 9
            spacing: 6

            Text {
                objectName: "dropdownTitle"
                text: control.title
                font.pointSize: Theme.points(11)
                font.weight: Font.Medium
                color: Theme.strongText
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                // Whole pixels: the layout rounds widths down, and a title a
                // fraction of a pixel narrower than its text is cut off.
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.maximumWidth: Math.ceil(implicitWidth)
                Layout.minimumWidth: 0
            }
            Item {
                visible: control.minWidth >= 0
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }
            Icon {
                name: "chevron.up.chevron.down"
                size: 10
                font.weight: Font.Bold
                color: Theme.mutedText
            }
        }
    }
}
