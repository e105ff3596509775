import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// Section 2 of the domain tab: the scene text in a free editor.
ColumnLayout {
    id: body

    required property DomainDraft draft

    spacing: 6

    RowLayout {
        spacing: 6
        Layout.fillWidth: true

        Text {
            Accessible.name: text
            text: "补充会议背景说明，辅助 AI 理解上下文语境与缩写含义"
            font.pointSize: Theme.points(10.5)
            color: Theme.bodyText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        LinkText {
            objectName: "clearSceneButton"
            visible: body.draft.clearSceneVisible
            text: "清空描述"
            onClicked: body.draft.clearDraftScene()
        }
    }

    Rectangle {
        radius: 7
        color: Theme.fieldFill
        border.width: 1
        border.color: editor.activeFocus ? Theme.accentBorder : Theme.fieldBorder
        Layout.fillWidth: true
        Layout.preferredHeight: 68

        FocusRing {
            focusItem: editor
            cornerRadius: 7
        }

        ScrollView {
            id: sceneScroller
            anchors.fill: parent
            anchors.margins: 6
            // Its own bars, named for what they scroll.
            Component.onCompleted: {
                ScrollBar.vertical.Accessible.name = "场景背景描述";
                ScrollBar.horizontal.Accessible.name = "场景背景描述";
            }

            TextArea {
                id: editor
                objectName: "sceneEditor"
                Accessible.name: "场景背景描述"
                font.pointSize: Theme.points(11.5)
                color: Theme.strongText
                wrapMode: TextEdit.Wrap
                background: null
                padding: 0
                selectByMouse: true
                // Tab goes on to the next control rather than typing a tab.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                text: body.draft.sceneText
                onTextChanged: if (text !== body.draft.sceneText) body.draft.sceneText = text
            }
        }
    }
}
