import QtQuick
import QtQuick.Controls.Basic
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
        positionViewAtEnd();
        // Rows that wrap learn their height after their first layout and
        // move the end once more.
        Qt.callLater(settleAtEnd);
    }

    function settleAtEnd() {
        if (following && !held && !atYEnd)
            positionViewAtEnd();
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
        const page = Math.max(height - 24, 24);
        switch (event.key) {
        case Qt.Key_PageDown:
            scrollBy(page);
            break;
        case Qt.Key_PageUp:
            leaveTheEnd();
            scrollBy(-page);
            break;
        case Qt.Key_Home:
            leaveTheEnd();
            // The first row at the top, then the header above it too.
            positionViewAtBeginning();
            contentY = originY;
            break;
        case Qt.Key_End:
            positionViewAtEnd();
            break;
        default:
            return;
        }
        event.accepted = true;
    }
    // A field inside the list (a line's editor) keeps the focus it took.
    function holdsFocus(item) {
        for (let at = item; at; at = at.parent) {
            if (at === list)
                return true;
        }
        return false;
    }
    // Rows that handle their own presses call it too: their presses do
    // not reach the list's handler.
    function takeKeys() {
        if (!holdsFocus(Window.activeFocusItem))
            forceActiveFocus();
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
    // A list that opens with rows shows its end, once more after the rows
    // on screen have learnt their heights (a long list's end is estimated
    // from the rows built so far).
    Component.onCompleted: {
        if (count > 0) {
            forceLayout();
            positionViewAtEnd();
            Qt.callLater(settleAtEnd);
        }
    }
}
