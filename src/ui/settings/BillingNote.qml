import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// The note on who pays for a third-party service, under the key fields of
// both tabs.
RowLayout {
    property string text

    spacing: 6
    Layout.fillWidth: true

    Icon {
        name: "info.circle"
        size: 13
        color: Theme.mutedText
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
    }
    Text {
        Accessible.name: text
        text: parent.text
        font.pointSize: Theme.points(10)
        color: Theme.mutedText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
