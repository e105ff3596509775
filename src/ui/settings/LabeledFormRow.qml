import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// One labelled input line: the label in a 66-pixel column, the content
// beside it, and an optional hint starting under the content.
ColumnLayout {
    id: formRow

    property string label
    property string hint
    default property alias content: line.data

    spacing: 4

    RowLayout {
        spacing: 8
        Layout.fillWidth: true

        Text {
            Accessible.name: text
            text: formRow.label
            font.pointSize: Theme.points(10.5)
            color: Theme.strongText
            wrapMode: Text.Wrap
            Layout.preferredWidth: 66
            Layout.maximumWidth: 66
            Layout.alignment: Qt.AlignVCenter
        }
        RowLayout {
            id: line
            spacing: 8
            Layout.fillWidth: true
        }
    }
    Text {
        Accessible.name: text
        visible: formRow.hint.length > 0
        text: formRow.hint
        font.pointSize: Theme.points(10.5)
        color: Theme.mutedText
        wrapMode: Text.Wrap
        Layout.leftMargin: 74
        Layout.fillWidth: true
    }
}
