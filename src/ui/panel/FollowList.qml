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
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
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
