import QtQuick
import Quillmere.Components
import Quillmere.Panel

// The inline editor that replaces a line's row while it is edited: a header
// with the time, the speaker, "手动修改" and the restore, cancel and save
// pills, the field over the state's draft, and, while the draft differs from
// the text first recognised, that text for comparison.
//
// The draft lives in the state alone, so a list that rebuilds this editor
// (scrolled away and back) loses nothing typed. Return and keypad Enter
// save, Shift, Alt or Ctrl with Return break the line, Esc cancels; the
// editor takes those keys before the field, so a saving Return leaves no
// line break behind and Esc never reaches the window (which would close
// the tray popup).
Rectangle {
    id: editor

    required property string lineId
    required property string lineText
    required property var originalText
    required property string speaker
    required property int speakerKind
    required property string timeText
    required property TranscriptController controller
    required property Item panel
    property real lineHeightFactor: 1

    readonly property LineEditing editing: controller.editing
    // Fixed while the editor stands: after earlier edits the comparison is
    // still with the text first recognised.
    readonly property string reference: LineEditorRules.referenceText(originalText, lineText)
    readonly property alias field: field

    implicitHeight: column.implicitHeight + 14
    // Esc from a pill cancels too (the field takes its own first).
    Keys.onEscapePressed: editor.controller.cancelEdit()
    radius: 7
    color: Theme.fieldFill
    border.width: 1.2
    border.color: Theme.accentBorder

    function takeFocus() {
        if (editor.panel.focusedEditingLineID === editor.lineId)
            field.forceActiveFocus();
    }
    // The pills end the edit with no field left holding the keyboard.
    function releaseFocus() {
        editor.panel.focusedEditingLineID = "";
        editor.panel.forceActiveFocus();
    }
    function focusIfStillEditing() {
        if (editor.panel.controller.editingLineID === editor.lineId) {
            editor.panel.focusedEditingLineID = editor.lineId;
            takeFocus();
        }
    }

    Connections {
        target: editor.panel
        function onFocusedEditingLineIDChanged() {
            editor.takeFocus();
        }
    }
    // Coming on screen, the field asks for the keyboard at once and once
    // more on the next turn, when the list has placed it.
    Component.onCompleted: {
        panel.focusedEditingLineID = lineId;
        takeFocus();
        Qt.callLater(focusIfStillEditing);
    }

    // The field has the keyboard: the kit's ring round the whole editor.
    FocusRing {
        focusItem: field
        cornerRadius: editor.radius
        gap: 1
    }

    Column {
        id: column
        x: 7
        y: 7
        width: parent.width - 14
        spacing: 5

        Item {
            id: header
            width: parent.width
            implicitHeight: Math.max(time.implicitHeight, badge.visible ? badge.height : 0, title.implicitHeight,
                                     pills.height)

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5

                Text {
                    id: time
                    anchors.verticalCenter: parent.verticalCenter
                    text: editor.timeText
                    font.family: "monospace"
                    font.pointSize: Theme.points(10)
                    color: Theme.mutedText
                }
                SpeakerBadge {
                    id: badge
                    anchors.verticalCenter: parent.verticalCenter
                    speaker: editor.speaker
                    kind: editor.speakerKind
                }
                Text {
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: "手动修改"
                    font.pointSize: Theme.points(9.5)
                    font.weight: Font.Bold
                    color: Theme.accentText
                }
            }
            Row {
                id: pills
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5

                PillButton {
                    objectName: "restorePill"
                    visible: editor.originalText !== undefined && editor.originalText !== null
                    title: "恢复原文"
                    foreground: Theme.bodyText
                    toolTip: "还原为 AI/ASR 最初定稿原文"
                    onActivated: {
                        editor.releaseFocus();
                        editor.controller.restoreOriginalText(editor.lineId);
                    }
                }
                PillButton {
                    objectName: "cancelPill"
                    title: "取消"
                    foreground: Theme.bodyText
                    background: Theme.neutralFill
                    border: Theme.neutralBorder
                    toolTip: "取消修改（Esc）"
                    onActivated: {
                        editor.releaseFocus();
                        editor.controller.cancelEdit();
                    }
                }
                PillButton {
                    objectName: "savePill"
                    title: "保存"
                    foreground: "white"
                    background: Theme.primaryTint
                    bold: true
                    toolTip: "保存修改（Enter）"
                    onActivated: {
                        editor.releaseFocus();
                        editor.controller.commitEdit();
                    }
                }
            }
        }

        TextEdit {
            id: field
            objectName: "lineEditorField"
            Accessible.name: "修改这一句"
            Accessible.role: Accessible.EditableText
            Accessible.editable: true
            Accessible.multiLine: true
            width: parent.width
            // Not a binding: typing writes the draft, and the draft written
            // elsewhere comes back through the connection below.
            Component.onCompleted: text = editor.editing.draft
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pointSize: Theme.points(TextStyle.caption)
            color: Theme.strongText
            selectionColor: Theme.primaryTint
            selectedTextColor: "white"
            selectByMouse: true
            persistentSelection: false
            // Tab leaves the field for the next control (the pills come
            // before it, in the header) instead of typing a tab.
            activeFocusOnTab: true
            // Left, it is not the list's remembered focus (see PillButton);
            // the editor takes it back itself when it asks.
            onActiveFocusChanged: {
                if (!activeFocus)
                    focus = false;
            }
            Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            onTextChanged: {
                if (text !== editor.editing.draft)
                    editor.controller.setDraft(text);
            }

            Keys.onPressed: event => {
                switch (LineEditorRules.keyAction(event.key, event.modifiers)) {
                case LineEditorRules.Commit:
                    event.accepted = true;
                    editor.controller.commitEdit();
                    break;
                case LineEditorRules.Cancel:
                    event.accepted = true;
                    editor.controller.cancelEdit();
                    break;
                case LineEditorRules.LineBreak:
                    // The same break whichever modifier asked for it.
                    event.accepted = true;
                    field.remove(field.selectionStart, field.selectionEnd);
                    field.insert(field.cursorPosition, "\n");
                    break;
                default:
                    break;
                }
            }

            // A paste or a drop of megabytes would take the window while
            // the field laid it out: it is cut to the room a line has.
            PasteLimit {
                target: field
                onCut: editor.controller.notePasteCut()
            }

            Text {
                visible: field.length === 0 && !field.preeditText
                text: "输入修正后的内容（留空自动保留原句）…"
                font: field.font
                color: Theme.mutedText
                elide: Text.ElideRight
                width: parent.width
            }
            Connections {
                target: editor.editing
                function onDraftChanged() {
                    if (field.text !== editor.editing.draft && editor.panel.controller.editingLineID === editor.lineId)
                        field.text = editor.editing.draft;
                }
            }
        }

        Text {
            objectName: "comparisonLine"
            visible: LineEditorRules.showsComparison(editor.editing.draft, editor.reference)
            width: parent.width
            text: LineEditorRules.comparisonText(editor.reference)
            textFormat: Text.PlainText
            font.pointSize: Theme.points(10)
            color: Theme.mutedText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
