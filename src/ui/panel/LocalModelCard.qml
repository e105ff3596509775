import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The offline speech model's card: while a download runs, its status, a
// cancel button and the bar; otherwise the first-use prompt with the
// download and the way to the remote engine's settings.
BannerCard {
    id: card

    required property BannerModel banners

    // Tighter than the other cards: on a larger desktop font its prompt
    // takes three lines, and the buttons under it must still show.
    topSpace: 6
    bottomMargin: 4
    inset: 9
    fill: Theme.infoFill
    outline: Theme.accentBorder

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        visible: card.banners.modelDownloading

        RowLayout {
            spacing: 6
            Layout.fillWidth: true

            Spinner {
                size: 14
            }
            Text {
                objectName: "modelStatus"
                Accessible.name: text
                text: card.banners.modelStatus
                font.pointSize: Theme.points(11)
                font.weight: Font.Medium
                color: Theme.strongText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SecondaryButton {
                compact: true
                focusPolicy: Qt.TabFocus
                text: "取消"
                onClicked: card.banners.cancelModelDownload()
            }
        }
        ProgressBar {
            objectName: "modelProgress"
            from: 0
            to: 1
            value: card.banners.modelProgress
            Layout.fillWidth: true
            background: Rectangle {
                implicitHeight: 4
                radius: 2
                color: Theme.neutralFill
                border.width: 1
                border.color: Theme.neutralBorder
            }
            contentItem: Item {
                implicitHeight: 4
                Rectangle {
                    width: parent.width * (card.banners.modelProgress)
                    height: parent.height
                    radius: 2
                    color: Theme.primaryTint
                }
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        visible: !card.banners.modelDownloading

        RowLayout {
            spacing: 7
            Layout.fillWidth: true

            Icon {
                name: "arrow.down.circle.fill"
                size: 13
                color: Theme.accentText
                Layout.alignment: Qt.AlignTop
            }
            Text {
                Accessible.name: text
                text: card.banners.modelPromptText
                font.pointSize: Theme.points(11.5)
                font.weight: Font.Medium
                color: Theme.strongText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        // The buttons wrap under each other where a larger font leaves no
        // room for both on one row.
        FlowLayout {
            objectName: "modelCardButtons"
            horizontalSpacing: 8
            verticalSpacing: 6
            Layout.fillWidth: true

            PrimaryButton {
                objectName: "downloadModelButton"
                compact: true
                focusPolicy: Qt.TabFocus
                text: card.banners.modelButtonTitle
                onClicked: card.banners.downloadModel()
            }
            SecondaryButton {
                objectName: "useRemoteEngine"
                compact: true
                focusPolicy: Qt.TabFocus
                text: "改用云端语音接口"
                onClicked: card.banners.useRemoteEngine()
            }
        }
    }
}
