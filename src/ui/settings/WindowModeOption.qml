import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// One of the three window modes: its mark and title on an option box that
// shares the row equally with the other two; the whole box takes the tap.
OptionBox {
    id: tile

    // {mode, title, selected}
    property var option
    readonly property string title: option ? option.title : ""

    selected: option ? option.selected : false
    enabled: option ? option.enabled : true
    opacity: enabled ? 1 : 0.45
    padding: 7
    selectedBorderWidth: 1.4
    text: title
    Layout.fillWidth: true
    Layout.preferredWidth: 1

    RowLayout {
        spacing: 5
        Layout.alignment: Qt.AlignHCenter
        OptionMark {
            selected: tile.selected
            size: 11
        }
        Text {
            Accessible.name: text
            text: tile.title
            font.pointSize: Theme.points(11)
            font.weight: tile.selected ? Font.Bold : Font.Normal
            color: Theme.strongText
        }
    }
}
