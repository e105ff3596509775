import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// A tab's heading above its cards: the tab's name and one line on what it
// is for. Every tab's heading has these sizes, the domain tab's too.
ColumnLayout {
    property string title
    property string subtitle

    spacing: 4
    Layout.fillWidth: true

    Text {
        Accessible.name: text
        text: parent.title
        font.pointSize: Theme.points(15)
        font.weight: Font.Bold
        color: Theme.strongText
    }
    Text {
        Accessible.name: text
        text: parent.subtitle
        font.pointSize: Theme.points(11)
        color: Theme.bodyText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
