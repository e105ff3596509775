import QtQuick
import Quillmere.Components

// The keyboard-focus ring every control of the kit draws, in both
// appearances: a 2 px outline in the focus colour, `gap` outside `target`
// (inside it when negative), shown while `focusItem` (the target unless
// said) holds a focus the keyboard gave it. A control tells that by its
// visual focus, a text field by its focus reason; an item only the
// keyboard focuses, by its active focus; `shown` can say otherwise. Put it
// in the target, or beside it with `target` set.
Rectangle {
    id: ring

    property Item target: parent
    property Item focusItem: target
    readonly property bool keyboardFocus: {
        const item = focusItem;
        if (!item || !item.activeFocus)
            return false;
        if (item.visualFocus !== undefined)
            return item.visualFocus;
        if (item.focusReason !== undefined)
            return item.focusReason === Qt.TabFocusReason || item.focusReason === Qt.BacktabFocusReason
                || item.focusReason === Qt.ShortcutFocusReason;
        return true;
    }
    property bool shown: keyboardFocus
    property real gap: 2
    // The target's own corner radius; the ring follows it at its distance.
    property real cornerRadius: 4

    objectName: "focusRing"
    anchors.fill: target
    anchors.margins: -gap
    radius: Math.max(0, cornerRadius + gap)
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: shown
    z: 100
    Accessible.ignored: true
}
