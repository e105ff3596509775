import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmere.Components

// The sheet of open-source licences over the settings window: the text
// verbatim and selectable, scrolling under a header that stays; "完成" is its
// only control.
Popup {
    id: sheet

    property string text

    objectName: "licencesSheet"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 480
    height: 340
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

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "第三方开源软件许可声明"
                font.pixelSize: 14
                font.weight: Font.Bold
                color: Theme.strongText
                Layout.fillWidth: true
            }
            SecondaryButton {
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
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                TextEdit {
                    id: licenceText
                    objectName: "licenceText"
                    width: scroller.availableWidth
                    padding: 10
                    text: sheet.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: Theme.bodyText
                    selectionColor: Theme.infoFill
                    selectedTextColor: Theme.strongText
                }
            }
        }
    }

    // Every opening starts from the first line.
    onAboutToShow: scroller.ScrollBar.vertical.position = 0
}
