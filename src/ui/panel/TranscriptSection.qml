import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The transcript pane: its header, then the list of finished lines with the
// live interim line under them. The list follows the newest line while the
// user is at the bottom and stands still while a line is edited. Each line
// is its read-only row, or its inline editor while it is the line under
// edit (never while it waits for its correction: its text may still change).
//
// From the panel it reads `transcriptFollow` (and writes it from the list's
// bottom reports), `termsHeight` (a change re-follows), `controller`,
// `hoverCoordinator` and `focusedEditingLineID`.
ColumnLayout {
    id: section

    required property LiveSession session
    required property LiveIntake live
    required property LineEditing editing
    required property BackendSettings backends
    required property Item panel
    readonly property alias list: list
    readonly property alias transcript: transcript
    readonly property alias rowMenu: rowMenu
    readonly property string editingLineID: panel.controller.editingLineID
    // Whether the list shows the quick-start guide: nothing said yet, and no
    // session listening.
    readonly property bool showsGuide: session.transcriptModel.count === 0 && live.interimText.length === 0
                                       && session.phase !== StateEnums.Running
    // What the heading takes above the list, with the space between.
    readonly property real headingHeight: heading.implicitHeight + heading.Layout.topMargin + spacing

    spacing: 4

    TranscriptController {
        id: transcript
        editing: section.editing
        // A row asked to edit: the window comes forward and the field takes
        // the keyboard.
        onEditBegun: lineID => {
            const window = section.panel.Window.window;
            if (window)
                window.requestActivate();
            section.panel.focusedEditingLineID = lineID;
        }
    }

    // The text's line spacing: 1.5 px more than the font's own.
    FontMetrics {
        id: rowFont
        font.pointSize: Theme.points(TextStyle.caption)
    }

    AppMenu {
        id: rowMenu
        objectName: "transcriptRowMenu"
        source: transcript.rowMenu
    }

    // Placed by hand: a row layout does not take in a badge or count that
    // shows while its window is hidden (the tray popup between openings).
    Item {
        id: heading
        objectName: "transcriptHeading"
        implicitHeight: Math.max(titleRow.height, lineCount.height)
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 6

        Row {
            id: titleRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Text {
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                objectName: "transcriptTitle"
                text: PanelRules.transcriptTitle(section.panel.controller.footer.returnsToLive)
                font.pointSize: Theme.points(TextStyle.caption)
                font.weight: Font.Bold
                color: Theme.bodyText
            }
            HeaderBadge {
                objectName: "remoteEngineBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: section.backends.asrBackend === StateEnums.Remote
                text: "远程语音引擎"
                weight: Font.Medium
            }
            HeaderBadge {
                objectName: "editingBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: section.editingLineID !== ""
                text: "编辑中 · 滚屏已锁定"
                weight: Font.Bold
            }
        }
        // The newest finished line, said by a screen reader as it comes:
        // a status element whose name changes is what Qt 6.4 can announce.
        // It takes no room in the row and draws nothing.
        Item {
            id: newestLine
            objectName: "newestLineStatus"
            width: 1
            height: 1
            Accessible.role: Accessible.StatusBar
            function announce() {
                const model = section.session.transcriptModel;
                Accessible.name = TranscriptRowRules.spokenRow(model, model.count - 1);
            }
            Component.onCompleted: announce()
            Connections {
                target: section.session.transcriptModel
                function onRowsInserted() {
                    newestLine.announce();
                }
                function onRowsRemoved() {
                    newestLine.announce();
                }
                function onDataChanged() {
                    newestLine.announce();
                }
                function onModelReset() {
                    newestLine.announce();
                }
            }
        }
        Text {
            id: lineCount
            objectName: "lineCount"
            Accessible.name: text
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: section.session.transcriptModel.count > 0
            text: TranscriptRowRules.countText(section.session.transcriptModel.count)
            font.pointSize: Theme.points(TextStyle.caption2)
            color: Theme.mutedText

            ToolTipArea {
                text: "已定稿句子支持双击或悬停点击铅笔图标手动修正；AI 校准中内容暂锁定"
            }
        }
    }

    FollowList {
        id: list
        objectName: "transcriptList"
        Accessible.name: "转写记录"
        Layout.fillWidth: true
        Layout.fillHeight: true
        model: section.session.transcriptModel
        spacing: 5
        following: section.panel.transcriptFollow
        held: section.editingLineID !== ""
        // The quick-start guide may be taller than the panel; the listening
        // card (with its spinner) never is.
        headerMayScroll: !!section.session && section.session.phase !== StateEnums.Running
        onBottomReported: atBottom => section.panel.transcriptFollow = atBottom
        // From the keyboard: Return edits the row the arrows reached, the
        // menu key opens its menu beside it.
        onRowActivated: index => {
            const entry = itemAtIndex(index);
            if (entry && entry.canEdit)
                transcript.beginEdit(entry.lineId);
        }
        onRowMenuRequested: index => {
            const entry = itemAtIndex(index);
            if (entry) {
                transcript.menuLineID = entry.lineId;
                rowMenu.openAt(entry, entry.width - 40, entry.height);
            }
        }

        header: Item {
            width: ListView.view.width
            height: empty.visible ? empty.implicitHeight : 0
            TranscriptEmptyState {
                id: empty
                x: 12
                width: parent.width - 24
                visible: section.session.transcriptModel.count === 0 && section.live.interimText.length === 0
                controller: section.panel.controller
            }
        }
        delegate: Item {
            id: entry

            required property int index
            required property string lineId
            required property string text
            required property string speaker
            required property int speakerKind
            required property string timeText
            required property bool pendingCorrection
            required property bool userEdited
            required property bool unrecognized
            required property var originalText
            readonly property bool editing: section.editingLineID === lineId && !pendingCorrection
            readonly property bool canEdit: row.canEdit

            width: ListView.view.width
            // A screen reader reads the row as one item: its time, speaker
            // and whole text.
            Accessible.role: Accessible.ListItem
            Accessible.name: TranscriptRowRules.spokenLine(timeText, speaker, text,
                                                           TranscriptRowRules.statusBadge(pendingCorrection, userEdited))
            // Whole pixels: the list places rows and its end on whole
            // pixels, and rows of fractional height leave it short of its end.
            height: Math.ceil(editing && editor.item ? editor.item.implicitHeight : row.implicitHeight)

            TranscriptRow {
                id: row
                visible: !entry.editing
                x: 12
                width: parent.width - 24
                lineId: entry.lineId
                lineText: entry.text
                speaker: entry.speaker
                speakerKind: entry.speakerKind
                timeText: entry.timeText
                pendingCorrection: entry.pendingCorrection
                userEdited: entry.userEdited
                unrecognized: entry.unrecognized
                coordinator: section.panel.hoverCoordinator
                lineHeightFactor: (rowFont.height + 1.5) / rowFont.height
                onPressedAt: (x, y, clicks) => {
                    list.takeKeys();
                    transcript.press(row.lineId, x, y, row.width, row.height, row.canEdit, row.userEdited, clicks);
                }
                onMenuRequested: (x, y) => {
                    transcript.menuLineID = row.lineId;
                    rowMenu.openAt(row, x, y);
                }
            }
            Loader {
                id: editor
                active: entry.editing
                x: 12
                width: parent.width - 24
                sourceComponent: LineEditor {
                    lineId: entry.lineId
                    lineText: entry.text
                    originalText: entry.originalText
                    speaker: entry.speaker
                    speakerKind: entry.speakerKind
                    timeText: entry.timeText
                    controller: transcript
                    panel: section.panel
                }
            }
            // Round the line's editor while it is open: the list's own
            // Tab stop shows there, not nowhere.
            FocusRing {
                target: entry.editing && editor.item ? editor : row
                gap: 0
                cornerRadius: 5
                shown: list.showsKeyRow(entry.index)
            }
        }
        footer: Item {
            width: ListView.view.width
            height: interim.visible ? interim.implicitHeight + 2 + 6 : 6
            Text {
                id: interim
                objectName: "interimLine"
                Accessible.name: text
                visible: text.length > 0
                x: 12
                y: 2
                width: parent.width - 24
                text: PanelRules.liveLine(section.live.interimText, section.live.finishingSpeech)
                textFormat: Text.PlainText
                font.pointSize: Theme.points(TextStyle.caption)
                font.italic: true
                color: Theme.bodyText
                wrapMode: Text.Wrap

                ToolTipArea {
                    text: "正在实时听写中，定稿并完成 AI 修正确认后可手动修改"
                }
            }
        }

        // The model's count, not the list's: at the line cap a new line and
        // the oldest one going leave the list's count as it was, and the
        // newest line must still come into view.
        Connections {
            target: section.session.transcriptModel
            function onCountChanged() {
                list.followToBottom();
            }
        }
        Connections {
            target: section.live
            function onInterimTextChanged() {
                list.followToBottom();
            }
        }
        Connections {
            target: section.panel
            function onTermsHeightChanged() {
                list.followToBottom();
            }
            // A panel out of sight leaves no hovered row behind.
            function onShownChanged() {
                const hover = section.panel.hoverCoordinator;
                if (!section.panel.shown && hover)
                    hover.clear(hover.activeLineID);
            }
        }
    }
}
