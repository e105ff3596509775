import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The transcript pane: its header and the list of lines, which follows the
// newest line while the user is at the bottom. The rows here are plain
// stand-ins for the transcript's own rows and editor.
//
// From the panel it reads `transcriptFollow` (and writes it from the list's
// bottom reports), `termsHeight` (a change re-follows), `controller`,
// `hoverCoordinator` and `focusedEditingLineID`.
ColumnLayout {
    id: section

    required property AppState state
    required property Item panel
    readonly property alias list: list

    spacing: 4

    RowLayout {
        spacing: 6
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 6

        Text {
            text: "实时转写"
            font.pixelSize: TextStyle.caption
            font.weight: Font.Bold
            color: Theme.bodyText
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            visible: list.count > 0
            text: list.count + " 句"
            font.pixelSize: TextStyle.caption2
            color: Theme.mutedText
        }
    }

    FollowList {
        id: list
        objectName: "transcriptList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        model: section.state.transcriptModel
        spacing: 5
        following: section.panel.transcriptFollow
        held: section.panel.controller.editingLineID !== ""
        onBottomReported: atBottom => section.panel.transcriptFollow = atBottom
        onCountChanged: followToBottom()

        header: Item {
            width: ListView.view.width
            height: empty.visible ? empty.implicitHeight : 0
            TranscriptEmptyState {
                id: empty
                x: 12
                width: parent.width - 24
                visible: list.count === 0 && section.state.interimText.length === 0
                controller: section.panel.controller
            }
        }
        delegate: Item {
            id: row
            required property string text
            required property string timeText
            required property var speaker
            width: ListView.view.width
            implicitHeight: line.implicitHeight
            Text {
                id: line
                x: 12
                width: parent.width - 24
                text: row.timeText + "  " + (row.speaker ? row.speaker + "：" : "") + row.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.strongText
                wrapMode: Text.Wrap
            }
        }
        footer: Item {
            width: ListView.view.width
            height: interim.visible ? interim.implicitHeight + 8 : 6
            Text {
                id: interim
                visible: section.state.interimText.length > 0
                x: 12
                y: 2
                width: parent.width - 24
                text: section.state.interimText
                textFormat: Text.PlainText
                font.pixelSize: TextStyle.caption
                font.italic: true
                color: Theme.bodyText
                wrapMode: Text.Wrap
            }
        }

        Connections {
            target: section.state
            function onInterimTextChanged() {
                list.followToBottom();
            }
        }
        Connections {
            target: section.panel
            function onTermsHeightChanged() {
                list.followToBottom();
            }
        }
    }
}
