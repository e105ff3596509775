import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmere.Components

// The sheet of open-source licences over the settings window: the text
// verbatim and selectable, wrapped to the sheet's width, scrolling under a
// header that stays; "完成" is its only control, and the keys that scroll a
// page (Page Up, Page Down, the arrows, Home, End) scroll the text. The
// sheet takes most of the window, so the notices read without scrolling
// sideways.
Popup {
    id: sheet

    property string text

    objectName: "licencesSheet"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 640, 680)
    height: parent ? parent.height - 48 : 480
    modal: true
    focus: true
    padding: 16
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: Theme.windowBackground
        radius: 10
        border.width: 1
        border.color: Theme.cardBorder
    }

    contentItem: ColumnLayout {
        spacing: 12

        Keys.onPressed: event => {
            const bar = scroller.ScrollBar.vertical;
            const page = scroller.availableHeight / Math.max(1, licenceText.height);
            const line = 40 / Math.max(1, licenceText.height);
            const last = Math.max(0, 1 - bar.size);
            let position = bar.position;
            switch (event.key) {
            case Qt.Key_PageDown:
                position += page * 0.9;
                break;
            case Qt.Key_PageUp:
                position -= page * 0.9;
                break;
            case Qt.Key_Down:
                position += line;
                break;
            case Qt.Key_Up:
                position -= line;
                break;
            case Qt.Key_Home:
                position = 0;
                break;
            case Qt.Key_End:
                position = last;
                break;
            default:
                return;
            }
            bar.position = Math.max(0, Math.min(last, position));
            event.accepted = true;
        }

        RowLayout {
            Layout.fillWidth: true
            Text {
                Accessible.name: text
                text: "第三方开源软件许可声明"
                font.pointSize: Theme.points(14)
                font.weight: Font.Bold
                color: Theme.strongText
                Layout.fillWidth: true
            }
            SecondaryButton {
                id: done
                objectName: "licencesDone"
                compact: true
                text: "完成"
                onClicked: sheet.close()
            }
        }

        Rectangle {
            radius: 8
            color: Theme.fieldFill
            border.width: 1
            border.color: Theme.cardBorder
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                id: scroller
                objectName: "licenceScroller"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                // Its own bars, named for what they scroll.
                Component.onCompleted: {
                    ScrollBar.vertical.Accessible.name = "第三方开源软件许可声明";
                    ScrollBar.horizontal.Accessible.name = "第三方开源软件许可声明";
                }

                TextEdit {
                    id: licenceText
                    objectName: "licenceText"
                    // Read as a text a reader can walk line by line.
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "第三方开源软件许可声明"
                    Accessible.readOnly: true
                    Accessible.multiLine: true
                    width: scroller.availableWidth
                    padding: 10
                    // The last words of a line stay clear of the bar drawn
                    // over the text.
                    rightPadding: 10 + scroller.ScrollBar.vertical.width
                    text: sheet.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pointSize: Theme.points(11)
                    color: Theme.bodyText
                    selectionColor: Theme.infoFill
                    selectedTextColor: Theme.strongText
                }
            }
        }
    }

    // What had the keys when it opened (the link that opens it) gets them
    // back when it closes, by Esc or by "完成": a modal sheet leaves them
    // with the window itself, where no ring shows.
    property Item opener: null
    property bool openerByKeys: false

    // Every opening starts from the first line.
    onAboutToShow: {
        scroller.ScrollBar.vertical.position = 0;
        const window = parent ? parent.Window.window : null;
        opener = window ? window.activeFocusItem : null;
        openerByKeys = !!opener && opener.visualFocus === true;
    }
    // The keyboard starts on the only control; the scroll keys work from it.
    onOpened: done.forceActiveFocus(Qt.TabFocusReason)
    // On the next turn: closing hands the focus to the window's content
    // after this signal.
    function giveBackFocus() {
        if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus(openerByKeys ? Qt.TabFocusReason : Qt.OtherFocusReason);
        opener = null;
    }
    onClosed: Qt.callLater(giveBackFocus)
    // A reader calls the dialog by its heading. Set on the item that shows
    // it, once the control has given it its own (empty) name.
    Component.onCompleted: contentItem.parent.Accessible.name = "第三方开源软件许可声明"
}
