import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// The vertical scroll view around a tab's column, with a visible scroll bar.
Flickable {
    id: scroller

    default property alias content: holder.data

    clip: true
    contentWidth: width
    contentHeight: holder.childrenRect.height
    boundsBehavior: Flickable.StopAtBounds
    // Brings `item` into view, and keeps it there while the column is still
    // being laid out (a part that just appeared grows it), for a moment or
    // until the user scrolls.
    property Item revealing: null
    function reveal(item) {
        revealing = item;
        settle.restart();
        revealNow();
    }
    function revealNow() {
        if (!revealing)
            return;
        const top = revealing.mapToItem(contentItem, 0, 0).y;
        contentY = KeyboardRules.revealOffset(contentY, height, contentHeight, top, top + revealing.height);
    }
    onContentHeightChanged: {
        revealNow();
        keepFocusInSight();
    }
    // A control the keyboard reached stays in sight when the column grows
    // or shrinks around it (a list of chips opened above the button that
    // opened it).
    function keepFocusInSight() {
        const item = Window.activeFocusItem;
        if (item && !revealing && KeyboardRules.focusedByKeys(item))
            Qt.callLater(focusScroll.reveal, item);
    }
    onMovementStarted: revealing = null
    Timer {
        id: settle
        interval: 400
        onTriggered: scroller.revealing = null
    }

    // Shown, and kept shown, only while the column is taller than the view.
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AlwaysOn
        visible: scroller.contentHeight > scroller.height
        Accessible.name: "设置内容"
    }

    Item {
        id: holder
        width: scroller.width
        height: childrenRect.height
    }
    FocusScroll {
        id: focusScroll
        flickable: scroller
    }
    FocusHandOn {
        area: holder
    }
}
