import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The history popover's content: how many sessions are saved, a search over
// titles, term names and line text, and one row per matching session,
// newest first. While the history is first read at start-up, an empty list
// says it is being read. A click opens the session read-only in the panel; a row's
// menu exports it, copies it as Markdown, renames it in place or deletes it.
//
// A rename or delete that the history refused says why above the list.
//
// It keeps nothing of its own: from the panel it reads and writes
// `showHistory` (false closes the popover), `historyQuery`,
// `renamingSessionID` and `renameDraft`, so a search or an unfinished rename
// is still there when the popover opens again.
ColumnLayout {
    id: historyBrowser

    required property HistoryController history
    required property ExportController exports
    required property Item panel
    readonly property alias controller: controller
    readonly property alias list: list

    spacing: 0
    implicitWidth: 320

    // The search takes the keys, else the sessions; nothing to find leaves
    // them with the popover, which still closes on Esc.
    function takeFocus(byKeys) {
        const reason = byKeys ? Qt.TabFocusReason : Qt.OtherFocusReason;
        if (search.visible)
            search.forceActiveFocus(reason);
        else if (list.visible)
            list.forceActiveFocus(reason);
    }

    HistoryBrowserController {
        id: controller
        history: historyBrowser.history
        exports: historyBrowser.exports
        sessions.query: historyBrowser.panel.historyQuery
        onCloseRequested: historyBrowser.panel.showHistory = false
        onRenameRequested: (sessionID, draft) => {
            historyBrowser.panel.renameDraft = draft;
            historyBrowser.panel.renamingSessionID = sessionID;
        }
    }

    AppMenu {
        id: rowMenu
        objectName: "historyRowMenu"
        source: controller.rowMenu
    }

    RowLayout {
        spacing: 6
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 6

        Text {
            objectName: "historyHeader"
            Accessible.name: text
            text: controller.headerTitle
            font.pointSize: Theme.points(12.5)
            font.weight: Font.Bold
            color: Theme.strongText
        }
        // The first read at start-up is still adding sessions to the list,
        // or the search does not hold every session in its indexes yet.
        Text {
            objectName: "historyLoading"
            Accessible.name: text
            visible: controller.statusText !== ""
            text: controller.statusText
            font.pixelSize: 11
            color: Theme.mutedText
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        Item {
            Layout.fillWidth: true
            visible: controller.statusText === ""
        }
    }
    PanelTextField {
        id: search
        objectName: "historySearch"
        visible: controller.total > 0
        placeholderText: controller.searchPlaceholder
        text: historyBrowser.panel.historyQuery
        onTextEdited: historyBrowser.panel.historyQuery = text
        // Down goes on to the sessions found.
        Keys.onDownPressed: {
            if (list.visible) {
                list.forceActiveFocus(Qt.TabFocusReason);
                list.stepKeyRow(1);
            }
        }
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.bottomMargin: 8
    }
    Divider {
        Layout.fillWidth: true
    }
    // A rename or delete the store refused, and why, where it was asked:
    // the popover covers the panel's notice, which says it too.
    BannerBand {
        id: refusal
        objectName: "historyRefusal"
        visible: message.length > 0
        // Empty while the panel is being taken down.
        readonly property string message: historyBrowser.history ? historyBrowser.history.refusal : ""
        color: Theme.warmFill
        radius: 7
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.topMargin: 8

        Icon {
            name: "exclamationmark.triangle.fill"
            size: TextStyle.caption
            color: Theme.warning
            Layout.alignment: Qt.AlignTop
        }
        Text {
            objectName: "historyRefusalText"
            Accessible.name: text
            text: refusal.message
            textFormat: Text.PlainText
            font.pointSize: Theme.points(TextStyle.caption)
            font.weight: Font.Medium
            color: Theme.warning
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        DismissButton {
            objectName: "dismissHistoryRefusal"
            Layout.alignment: Qt.AlignTop
            onClicked: historyBrowser.history.clearRefusal()
        }
    }
    Text {
        objectName: "historyMessage"
        Accessible.name: text
        // While the history is first read, or lines are still searched,
        // an empty list says so rather than "none".
        visible: controller.total === 0 || controller.sessions.count === 0
        text: {
            if (controller.total === 0)
                return controller.loading ? controller.loadingText : controller.emptyText;
            return controller.sessions.searching ? controller.searchingText : controller.noMatchText(historyBrowser.panel.historyQuery);
        }
        textFormat: Text.PlainText
        font.pointSize: Theme.points(12)
        color: Theme.bodyText
        wrapMode: Text.Wrap
        Layout.preferredWidth: 320 - 24
        Layout.margins: 12
    }
    // Newest first, opened at the top; the arrows walk the sessions,
    // Return opens one and the menu key opens its menu.
    FollowList {
        id: list
        objectName: "historyList"
        Accessible.name: "历史会话"
        visible: controller.sessions.count > 0
        model: controller.sessions
        following: false
        spacing: 2
        topMargin: 4
        bottomMargin: 4
        Layout.preferredWidth: 320
        Layout.preferredHeight: Math.min(contentHeight + topMargin + bottomMargin, 350)
        onRowActivated: index => {
            const row = itemAtIndex(index);
            if (row && !row.renaming)
                controller.open(row.sessionId);
        }
        onRowMenuRequested: index => {
            const row = itemAtIndex(index);
            if (row)
                row.menuRequested(row.menuAnchor);
        }

        delegate: HistoryRow {
            id: historyRow
            required property int index
            width: ListView.view.width
            browser: controller
            panel: historyBrowser.panel
            onMenuRequested: anchor => {
                controller.menuSessionID = sessionId;
                rowMenu.openBelow(anchor);
            }

            FocusRing {
                gap: -1
                cornerRadius: 6
                shown: list.showsKeyRow(historyRow.index)
            }
        }
    }
}
