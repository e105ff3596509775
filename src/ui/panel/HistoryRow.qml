import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// One saved session of the history browser: its title, "N 句 · M 术语", its
// start and source, opened by a click anywhere on them, with its menu
// behind "…". While it is the session being renamed, the row is the rename
// field and "保存" instead; Return in the field saves too.
Item {
    id: row

    required property string sessionId
    required property string displayTitle
    required property string countText
    required property string dateLine
    required property HistoryBrowserController browser
    required property Item panel

    readonly property bool renaming: panel.renamingSessionID === sessionId
    readonly property Item menuAnchor: menuButton

    signal menuRequested(Item anchor)

    // One row of the list to a screen reader, which hears it whole when
    // the arrow keys reach it.
    Accessible.role: Accessible.ListItem
    Accessible.name: [displayTitle, countText, dateLine].join("，")

    implicitHeight: (renaming ? renameRow.implicitHeight : normalRow.implicitHeight) + 12

    function commitRename() {
        row.browser.commitRename(row.sessionId, row.panel.renameDraft);
        row.panel.renamingSessionID = "";
    }

    RowLayout {
        id: normalRow
        visible: !row.renaming
        x: 12
        y: 6
        width: parent.width - 12 - 8
        spacing: 4

        // The list's keys reach the row: Return opens, the menu key
        // opens the menu.
        PlainButton {
            objectName: "openSession"
            focusPolicy: Qt.NoFocus
            Accessible.name: [row.displayTitle, row.countText, row.dateLine].join("，")
            Layout.fillWidth: true
            onClicked: row.browser.open(row.sessionId)
            contentItem: ColumnLayout {
                spacing: 2

                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true

                    Text {
                        objectName: "sessionTitle"
                        text: row.displayTitle
                        textFormat: Text.PlainText
                        font.pointSize: Theme.points(12.5)
                        font.weight: Font.Bold
                        color: Theme.strongText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                    }
                    Text {
                        objectName: "sessionCounts"
                        text: row.countText
                        font.pointSize: Theme.points(11)
                        color: Theme.mutedText
                    }
                }
                Text {
                    objectName: "sessionDate"
                    text: row.dateLine
                    textFormat: Text.PlainText
                    font.pointSize: Theme.points(11)
                    color: Theme.bodyText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                }
            }
        }
        PlainButton {
            id: menuButton
            objectName: "sessionMenuButton"
            focusPolicy: Qt.NoFocus
            Accessible.name: "会话操作：" + row.displayTitle
            implicitWidth: 22
            implicitHeight: 22
            onPressed: row.menuRequested(menuButton)
            Accessible.onPressAction: row.menuRequested(menuButton)
            contentItem: Icon {
                name: "ellipsis"
                size: 13
                color: Theme.bodyText
            }
        }
    }

    RowLayout {
        id: renameRow
        visible: row.renaming
        x: 12
        y: 6
        width: parent.width - 12 - 8
        spacing: 4

        PanelTextField {
            id: renameField
            objectName: "renameField"
            placeholderText: "会话名称"
            Layout.fillWidth: true
            // The draft is the panel's: it survives the popover closing.
            text: row.panel.renameDraft
            onTextEdited: row.panel.renameDraft = text
            onAccepted: row.commitRename()
        }
        PrimaryButton {
            objectName: "saveRename"
            compact: true
            text: "保存"
            focusPolicy: Qt.TabFocus
            onClicked: row.commitRename()
        }
    }

    onRenamingChanged: {
        if (renaming)
            Qt.callLater(() => renameField.forceActiveFocus());
    }
    Component.onCompleted: {
        if (renaming)
            Qt.callLater(() => renameField.forceActiveFocus());
    }
}
