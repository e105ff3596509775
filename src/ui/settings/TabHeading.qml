import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// A tab's heading above its cards: the tab's name and one line on what it
// is for.
ColumnLayout {
    property string title
    property string subtitle

    spacing: 4
    Layout.fillWidth: true

    Text {
        text: parent.title
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Theme.strongText
    }
    Text {
        text: parent.subtitle
        font.pixelSize: 10
        color: Theme.bodyText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
