import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// A titled card around one group of settings; it spans the width it is
// given, with its content at the leading edge.
Rectangle {
    id: card

    property string title
    property string subtitle
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 24
    implicitWidth: column.implicitWidth + 24
    radius: 10
    color: Theme.cardFill
    border.width: 1
    border.color: Theme.cardBorder

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 11

        // A positioner, not a layout: a subtitle that wraps takes its
        // height at once, so nothing below it is drawn over it.
        Column {
            id: header
            spacing: 3
            Layout.fillWidth: true
            Text {
                Accessible.name: text
                text: card.title
                font.pointSize: Theme.points(10.5)
                font.weight: Font.Medium
                color: Theme.strongText
                width: header.width
                wrapMode: Text.Wrap
            }
            Text {
                Accessible.name: text
                text: card.subtitle
                font.pointSize: Theme.points(10)
                color: Theme.bodyText
                width: header.width
                wrapMode: Text.Wrap
            }
        }
        ColumnLayout {
            id: body
            spacing: 8
            Layout.fillWidth: true
        }
    }
}
