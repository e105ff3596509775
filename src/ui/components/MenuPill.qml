import QtQuick
import Quillmere.Components

// A label that opens a menu: a press anywhere on the label builds the rows
// from `source` and opens them below it. The label is any item. From the
// keyboard Space, Return, Enter or an arrow key opens the menu, whose rows
// the arrows then walk; when it closes the focus comes back here.
PlainButton {
    id: pill

    property MenuSource source
    property Item label
    readonly property alias menu: menu
    // Opened from the keyboard: the focus returns when the menu closes.
    property bool openedByKeys: false

    implicitWidth: label ? label.implicitWidth : 0
    implicitHeight: label ? label.implicitHeight : 0
    contentItem: label
    focusRadius: label && label.radius !== undefined ? label.radius : 4

    // The press opens (and the button's own Space handling is not used:
    // the keys below open the menu themselves). Space, Return and Enter
    // open it as they are let go, or their release would reach the open
    // menu and close it again; the arrows open it at once.
    onPressed: menu.openBelow(pill)
    Accessible.onPressAction: openFromKeys()
    function openFromKeys() {
        pill.openedByKeys = menu.openBelow(pill);
    }
    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Down:
        case Qt.Key_Up:
            openFromKeys();
            event.accepted = true;
            break;
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            event.accepted = true;
            break;
        default:
            break;
        }
    }
    Keys.onReleased: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            if (!event.isAutoRepeat)
                openFromKeys();
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    AppMenu {
        id: menu
        source: pill.source
        onClosed: {
            if (pill.openedByKeys) {
                pill.openedByKeys = false;
                pill.forceActiveFocus(Qt.TabFocusReason);
            }
        }
    }
}
