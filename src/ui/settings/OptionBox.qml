import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// A selectable option of the engine tabs (a capture card, a language, an
// engine, a back end, a provider): a rounded box in the option colours,
// outlined more strongly when selected; a click anywhere chooses it, and so
// do Space, Return or Enter once Tab has reached it. Its content goes into
// a column with `padding` around it; `text` names it for a screen reader.
PlainButton {
    id: box

    property bool selected
    property real radius: 9
    property real selectedBorderWidth: 1.5
    default property alias content: column.data

    padding: 11
    spacing: 6
    focusRadius: radius
    // Checked while selected, so a screen reader says which option is
    // chosen (Qt 6.4 gives a button the states of its own, not those set
    // on it here). A press only asks for the choice, and the binding comes
    // back after the press's own toggle: `selected` decides.
    checkable: true
    checked: selected
    onToggled: checked = Qt.binding(() => box.selected)

    background: Rectangle {
        radius: box.radius
        color: box.selected ? Theme.infoFill : Theme.neutralFill
        border.width: box.selected ? box.selectedBorderWidth : 1
        border.color: box.selected ? Theme.accentBorder : Theme.neutralBorder
    }
    contentItem: ColumnLayout {
        id: column
        spacing: box.spacing
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
