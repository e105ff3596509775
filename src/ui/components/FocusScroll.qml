import QtQuick
import Quillmere.Components

// Keeps the keyboard's focus in sight inside `flickable`: when the focus
// moves onto an item in its content, the view scrolls just enough to show
// that item with its focus ring.
Item {
    id: follower

    required property Flickable flickable

    visible: false

    function reveal(item) {
        const content = flickable.contentItem;
        if (!KeyboardRules.holds(content, item))
            return;
        const top = item.mapToItem(content, 0, 0).y;
        flickable.contentY = KeyboardRules.revealOffset(flickable.contentY, flickable.height,
                                                       flickable.contentHeight, top, top + item.height);
    }

    Connections {
        target: follower.Window.window
        function onActiveFocusItemChanged() {
            const item = follower.Window.window.activeFocusItem;
            if (item)
                follower.reveal(item);
        }
    }
}
