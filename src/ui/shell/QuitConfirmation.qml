import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmere.Components
import Quillmere.Shell

// Asked when the window is closed while a session runs and no tray could
// bring the program back: closing would end it. Going on is the default
// (Enter, Esc); stopping finishes the last sentence, as a stop does, then
// quits.
Popup {
    id: sheet

    required property WindowActions actions

    objectName: "quitConfirmation"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(320, parent ? parent.width - 32 : 320)
    modal: true
    focus: true
    padding: 16
    closePolicy: Popup.CloseOnEscape

    // With its ring: the default is what Enter does.
    onOpened: keepRecording.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        color: Theme.windowBackground
        radius: 10
        border.width: 1
        border.color: Theme.cardBorder
    }

    contentItem: ColumnLayout {
        spacing: 10

        Text {
            text: sheet.actions.quitQuestion
            font.pointSize: Theme.points(14)
            font.weight: Font.Bold
            color: Theme.strongText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            text: sheet.actions.quitExplanation
            font.pointSize: Theme.points(12)
            color: Theme.bodyText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4

            SecondaryButton {
                id: stopAndQuit
                objectName: "stopAndQuitButton"
                text: sheet.actions.stopAndQuitTitle
                Accessible.name: text
                KeyNavigation.right: keepRecording
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    sheet.close();
                    sheet.actions.stopAndQuit();
                }
            }
            PrimaryButton {
                id: keepRecording
                objectName: "keepRecordingButton"
                text: sheet.actions.keepRecordingTitle
                Accessible.name: text
                KeyNavigation.left: stopAndQuit
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: sheet.close()
            }
        }
    }
}
