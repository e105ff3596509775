import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quillmere.Components
import Quillmere.Panel

// A list that follows its newest row. After every scroll or resize it
// reports (on the next turn of the event loop) whether it is at the bottom,
// which is while less than 40 px remain below the visible area; its owner
// keeps that answer in `following`, and followToBottom() moves the list to
// its end only while it follows and nothing holds it still.
ListView {
    id: list

    // The owner's follow state, which bottomReported() is meant to update.
    property bool following: true
    // An open line editor holds the list still, following or not.
    property bool held: false

    signal bottomReported(bool atBottom)

    function followToBottom() {
        if (!following || held)
            return;
        // A change of the model is laid out once per frame; the end is
        // only known after that.
        forceLayout();
        showEnd();
        // Rows that wrap learn their height after their first layout and
        // move the end once more.
        Qt.callLater(settleAtEnd);
    }

    function settleAtEnd() {
        if (following && !held && !atYEnd)
            showEnd();
    }

    // At its end the list shows no row cut at its top edge, when
    // `endsOnWholeRows`: it moves on past that row, to the next one's top,
    // and the room left below the newest row stays empty (a term card
    // without its title says nothing).
    property bool endsOnWholeRows: false
    function showEnd() {
        positionViewAtEnd();
        if (!endsOnWholeRows)
            return;
        const index = indexAt(width / 2, contentY + 1);
        if (index < 0)
            return;
        const top = itemAtIndex(index);
        if (!top)
            return;
        const next = top.y + top.height + spacing;
        if (top.y < contentY && next < contentY + height)
            contentY = next;
    }

    // A resize is settled before it is reported: measured first, a list made
    // shorter would find itself short of the end and stop following.
    property bool resizedSinceReport: false
    function report() {
        if (resizedSinceReport) {
            resizedSinceReport = false;
            settleAtEnd();
        }
        bottomReported(PanelRules.atBottom(contentHeight, contentY - originY, height));
    }

    // No current row: a list keeps its current row's delegate alive however
    // far it is scrolled away, and these lists have nothing to select.
    currentIndex: -1
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Shown for as long as there is clearly more than fits, so a cut-off row
    // says that the list scrolls; a sliver more would only draw a bar as long
    // as the list. An empty list shows it only where its owner says that
    // its header may be cut (a guide): while the list is laid out its ratio
    // passes through small values, and a bar kept on by them was redrawn at
    // every step of the listening spinner.
    property bool headerMayScroll: false
    ScrollBar.vertical: ScrollBar {
        id: bar
        // Named for what it scrolls.
        Accessible.name: list.Accessible.name
        policy: (list.count > 0 || list.headerMayScroll) && list.visibleArea.heightRatio < 0.9
                ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        // Shown and hidden without a fade: when the guide gives way to the
        // listening card, a fade would keep the window drawing frames on top
        // of the spinner's steps.
        contentItem: Rectangle {
            implicitWidth: bar.interactive ? 6 : 2
            implicitHeight: bar.interactive ? 6 : 2
            radius: width / 2
            color: bar.pressed ? bar.palette.dark : bar.palette.mid
            opacity: bar.policy === ScrollBar.AlwaysOn || (bar.active && bar.size < 1.0) ? 0.75 : 0
        }
    }

    // Reading from the keyboard: a page (less one line of overlap) at a
    // time, or to either end. A click anywhere in the list lets it take the
    // keys; Tab reaches it too.
    activeFocusOnTab: true
    Accessible.role: Accessible.List

    // The row the arrow keys reached (-1: none yet). Return or Enter
    // activates it and the menu key (or Shift+F10) asks for its menu; a row
    // draws the kit's focus ring while showsKeyRow(its index), and while no
    // row is reached the list draws one round itself. A click gives the
    // list the keys without a ring, until a key is pressed.
    property int keyIndex: -1
    property bool pointerFocus: false
    // The list's own focus, not a row's field inside it (the list is a
    // focus scope: it has active focus while that field does).
    readonly property bool keyboardFocus: Window.activeFocusItem === list && !pointerFocus
    signal rowActivated(int index)
    signal rowMenuRequested(int index)
    function showsKeyRow(index) {
        return keyboardFocus && index === keyIndex;
    }
    function stepKeyRow(step) {
        const first = indexAt(width / 2, contentY + 1);
        const last = indexAt(width / 2, contentY + height - 1);
        keyIndex = KeyboardRules.steppedIndex(keyIndex, count, step, first, last);
        if (keyIndex >= 0)
            positionViewAtIndex(keyIndex, ListView.Contain);
        showReaderRow();
    }
    // The row the arrows reached is what a screen reader reads: while the
    // list has the keys that row is its accessible focus, as the ring shows.
    property Item readerRow: null
    function showReaderRow() {
        const row = keyboardFocus && keyIndex >= 0 ? itemAtIndex(keyIndex) : null;
        if (row === readerRow)
            return;
        if (readerRow)
            readerRow.Accessible.focused = false;
        readerRow = row;
        if (row) {
            row.Accessible.focused = true;
            ReaderFocus.moveTo(row);
        }
    }
    // Coming back to the list, after Qt has told the reader of the list.
    onKeyboardFocusChanged: Qt.callLater(showReaderRow)
    // The row reached is let go when the rows are replaced (another session
    // shown, the live one back) or when a page or an end key scrolls it
    // out of sight: the ring and the reader's focus go back to the list,
    // not to a row that is gone or cannot be seen, and the arrows start
    // again from the rows shown.
    function dropKeyRow() {
        if (keyIndex < 0)
            return;
        keyIndex = -1;
        showReaderRow();
        if (keyboardFocus)
            ReaderFocus.moveTo(list);
    }
    function keepKeyRowInSight() {
        if (keyIndex < 0)
            return;
        const row = itemAtIndex(keyIndex);
        // Apart: Qt 6.4's compiled `!row || row.y …` reads y of no item.
        if (!row) {
            dropKeyRow();
            return;
        }
        if (row.y + row.height <= contentY || row.y >= contentY + height)
            dropKeyRow();
    }
    Connections {
        target: list.model
        ignoreUnknownSignals: true
        function onModelReset() {
            list.dropKeyRow();
        }
    }
    // The keys come back from a closed editor: the ring shows again on the
    // row the arrows had reached, and nowhere when there was none.
    function regainFocus() {
        pointerFocus = keyIndex < 0;
        // Nothing inside keeps it: the list itself takes the keys.
        for (let at = Window.activeFocusItem; at && at !== list && holdsFocus(at); at = at.parent)
            at.focus = false;
        forceActiveFocus();
    }
    // The list is a focus scope: coming back, the focus goes to what held
    // it inside before. A row's field or pill lets go when it is left; a
    // holder that takes no keys (a row's loader) passes it on to the list.
    onActiveFocusChanged: {
        if (!activeFocus) {
            pointerFocus = false;
            return;
        }
        const item = Window.activeFocusItem;
        if (item && item !== list && !item.activeFocusOnTab)
            item.focus = false;
    }
    FocusRing {
        parent: list
        gap: -2
        shown: list.keyboardFocus && list.keyIndex < 0
    }
    // Shift+Tab from the first control inside comes back to the list, as
    // Tab goes from the list to it, and the list shows its ring.
    BacktabStop {
        target: list
        onReached: list.pointerFocus = false
    }
    // A control inside that takes the focus (a button of the guide in the
    // header, a row's editor) is brought into view with its ring: focus
    // never lands where the user cannot see it. The list's extent starts at
    // its origin, above its first row when a header shows.
    function reveal(item) {
        // Not while the list moves: a row made anew under a flick takes its
        // focus back, and the user, not the focus, decides where it stops.
        if (!item || item === list || moving || !holdsFocus(item) || item.height <= 0)
            return;
        const top = item.mapToItem(contentItem, 0, 0).y - originY;
        const offset = KeyboardRules.revealOffset(contentY - originY, height, contentHeight, top, top + item.height);
        if (offset + originY !== contentY) {
            leaveTheEnd();
            contentY = offset + originY;
        }
    }
    Connections {
        target: list.Window.window
        function onActiveFocusItemChanged() {
            const item = list.Window.window.activeFocusItem;
            list.reveal(item);
            list.letGoWhenLeft(item);
        }
    }
    // What took the focus inside last (a guide's button, a line's editor).
    // When Tab or a click moves the focus out of the list, it lets go: the
    // list is a focus scope and would otherwise hand the focus straight to
    // it when Tab comes round again, and every round after the first would
    // pass over the list. A menu or dialog opened on top keeps it, so the
    // focus comes back to where it was when that closes, as it does when
    // the window is left and activated again.
    property Item innerFocus: null
    function letGoWhenLeft(item) {
        if (!item)
            return;
        if (holdsFocus(item)) {
            innerFocus = item === list ? null : item;
            return;
        }
        if (!innerFocus || popupOf(item) !== popupOf(list))
            return;
        for (let at = innerFocus; at && at !== list; at = at.parent) {
            if (at.focus)
                at.focus = false;
        }
        innerFocus = null;
    }
    // The popup (its item in the window's overlay) that shows `item`, or
    // null for the window's own content.
    function popupOf(item) {
        const overlay = T.Overlay.overlay;
        for (let at = item; at; at = at.parent) {
            if (at.parent === overlay)
                return at;
        }
        return null;
    }
    function scrollBy(pixels) {
        const top = originY;
        const bottom = Math.max(originY, originY + contentHeight - height);
        contentY = Math.max(top, Math.min(bottom, contentY + pixels));
    }
    // Reading back stops the following at once, before a pending settle
    // could pull the list to its end again.
    function leaveTheEnd() {
        resizedSinceReport = false;
        bottomReported(false);
    }
    Keys.onPressed: event => {
        pointerFocus = false;
        const page = Math.max(height - 24, 24);
        switch (event.key) {
        case Qt.Key_Down:
            stepKeyRow(1);
            break;
        case Qt.Key_Up:
            leaveTheEnd();
            stepKeyRow(-1);
            break;
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (keyIndex < 0 || keyIndex >= count)
                return;
            rowActivated(keyIndex);
            break;
        case Qt.Key_Menu:
        case Qt.Key_F10:
            if (keyIndex < 0 || keyIndex >= count || (event.key === Qt.Key_F10 && !(event.modifiers & Qt.ShiftModifier)))
                return;
            rowMenuRequested(keyIndex);
            break;
        case Qt.Key_PageDown:
            scrollBy(page);
            keepKeyRowInSight();
            break;
        case Qt.Key_PageUp:
            leaveTheEnd();
            scrollBy(-page);
            keepKeyRowInSight();
            break;
        case Qt.Key_Home:
            leaveTheEnd();
            // The first row at the top, then the header above it too.
            positionViewAtBeginning();
            contentY = originY;
            keepKeyRowInSight();
            break;
        case Qt.Key_End:
            showEnd();
            keepKeyRowInSight();
            break;
        default:
            return;
        }
        event.accepted = true;
    }
    // A field inside the list (a line's editor) keeps the focus it took.
    function holdsFocus(item) {
        return KeyboardRules.holds(list, item);
    }
    // Rows that handle their own presses call it too: their presses do
    // not reach the list's handler.
    function takeKeys() {
        if (!holdsFocus(Window.activeFocusItem)) {
            pointerFocus = true;
            forceActiveFocus();
        }
    }
    TapHandler {
        onTapped: list.takeKeys()
    }

    onContentYChanged: Qt.callLater(report)
    // A following list keeps its end in view as it is laid out and resized
    // (the panel settling when it opens, the term pane dragged taller, the
    // window made smaller). The list learns its new height only after this
    // signal, so it moves on the next turn.
    onHeightChanged: {
        resizedSinceReport = true;
        Qt.callLater(report);
    }
    // A following list that opens with rows shows its end, once more after
    // the rows on screen have learnt their heights (a long list's end is
    // estimated from the rows built so far). One that does not follow (the
    // history, newest first) opens at its top.
    Component.onCompleted: {
        if (count > 0 && following) {
            forceLayout();
            showEnd();
            Qt.callLater(settleAtEnd);
        }
    }
}
