import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// A selectable option of the engine tabs (a capture card, a language, an
// engine, a back end, a provider): a rounded box in the option colours,
// outlined more strongly when selected; a click anywhere chooses it. Its
// content goes into a column with `padding` around it.
Rectangle {
    id: box

    property bool selected
    property real padding: 11
    property real selectedBorderWidth: 1.5
    property alias spacing: column.spacing
    default property alias content: column.data
    signal clicked

    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 9
    color: selected ? Theme.infoFill : Theme.neutralFill
    border.width: selected ? selectedBorderWidth : 1
    border.color: selected ? Theme.accentBorder : Theme.neutralBorder
    Accessible.role: Accessible.RadioButton
    Accessible.checked: selected
    Accessible.onPressAction: box.clicked()

    ColumnLayout {
        id: column
        x: box.padding
        y: box.padding
        width: box.width - 2 * box.padding
        spacing: 6
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: box.clicked()
    }
}
