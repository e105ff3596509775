import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The software-update card: the current and the offered version, what the
// updater is doing, and the buttons that drive it. It keeps nothing; it shows
// the program's update state.
SettingsCard {
    id: cardView

    required property UpdateController update
    required property DesktopLinks desktop

    title: "软件版本与在线更新"
    subtitle: "跨版本升级将自动保留本机已下载的 228 MB 离线语音引擎与全部历史纪要"

    UpdateCard {
        id: card
        update: cardView.update
        desktop: cardView.desktop
    }

    // Version row.
    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true

            RowLayout {
                spacing: 6
                Text {
                    Accessible.name: text
                    text: card.currentVersion
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Bold
                    color: Theme.strongText
                }
                Rectangle {
                    objectName: "updateBadge"
                    visible: card.badge !== 0
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 3
                    radius: height / 2
                    color: card.badge === 1 ? Theme.runningFill : Theme.infoFill
                    Text {
                        id: badgeText
                        Accessible.name: text
                        anchors.centerIn: parent
                        text: card.badgeText
                        font.pointSize: Theme.points(9.5)
                        font.weight: card.badge === 1 ? Font.Bold : Font.Bold
                        color: card.badge === 1 ? Theme.success : Theme.accentText
                    }
                }
            }
            Text {
                objectName: "updateSentence"
                Accessible.name: text
                text: card.sentence
                font.pointSize: Theme.points(10.5)
                color: card.failed ? Theme.errorText : Theme.bodyText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Item {
            Layout.minimumWidth: 8
        }
        SecondaryButton {
            objectName: "checkUpdateButton"
            compact: true
            text: card.checkLabel
            enabled: card.checkEnabled
            onClicked: card.check()

            MiniSpinner {
                objectName: "checkSpinner"
                visible: card.checkSpins
                size: 10
                color: Theme.mutedText
                anchors.left: parent.left
                anchors.leftMargin: 7
                anchors.verticalCenter: parent.verticalCenter
            }
            leftPadding: card.checkSpins ? 22 : look.paddingH
        }
    }

    // Release notes and the action row, while a version is pending.
    ColumnLayout {
        objectName: "updateActions"
        visible: card.hasActions
        spacing: 8
        Layout.fillWidth: true

        Rectangle {
            objectName: "releaseNotes"
            visible: card.showsNotes
            radius: 7
            color: Theme.neutralFill
            border.width: 1
            border.color: Theme.neutralBorder
            implicitHeight: notesColumn.implicitHeight + 18
            Layout.fillWidth: true

            ColumnLayout {
                id: notesColumn
                x: 9
                y: 9
                width: parent.width - 18
                spacing: 4
                Text {
                    Accessible.name: text
                    text: card.notesHeading
                    font.pointSize: Theme.points(10.5)
                    font.weight: Font.Bold
                    color: Theme.strongText
                }
                Text {
                    objectName: "releaseNotesText"
                    Accessible.name: Accessible.stripHtml(text)
                    text: card.notes
                    // Styled text made in C++ from the notes' own text: links
                    // and line breaks, never an image or other resource.
                    textFormat: Text.StyledText
                    font.pointSize: Theme.points(10.5)
                    color: Theme.bodyText
                    linkColor: Theme.accentText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    onLinkActivated: link => card.openNotesLink(link)

                    HoverHandler {
                        cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }
            }
        }

        // Offer (0) and install (1): the install action where this machine
        // can install, and the download page, which leads where it cannot.
        RowLayout {
            visible: card.actionRow === 0 || card.actionRow === 1
            spacing: 8
            PrimaryButton {
                objectName: "updateNowButton"
                visible: card.showsInstall
                compact: true
                text: card.installTitle
                onClicked: card.actionRow === 1 ? card.installNow() : card.updateNow()
            }
            PrimaryButton {
                objectName: "downloadPagePrimaryButton"
                visible: card.showsDownloadPage && card.downloadPageLeads
                compact: true
                text: card.downloadPageTitle
                enabled: card.canOpenDownloadPage
                onClicked: card.openDownloadPage()
                ToolTipArea {
                    text: card.canOpenDownloadPage ? "" : "更新服务给出的下载地址不是网页地址，无法在浏览器中打开"
                }
            }
            SecondaryButton {
                objectName: "downloadPageButton"
                visible: card.showsDownloadPage && !card.downloadPageLeads
                compact: true
                text: card.downloadPageTitle
                enabled: card.canOpenDownloadPage
                onClicked: card.openDownloadPage()
                ToolTipArea {
                    text: card.canOpenDownloadPage ? "" : "更新服务给出的下载地址不是网页地址，无法在浏览器中打开"
                }
            }
        }
        // Installing (2).
        RowLayout {
            visible: card.actionRow === 2
            spacing: 8
            MiniSpinner {
                size: 12
            }
            Text {
                Accessible.name: text
                text: "正在安装更新并准备自动重启，请稍候…"
                font.pointSize: Theme.points(10.5)
                font.weight: Font.Medium
                color: Theme.bodyText
            }
        }
        // Downloading (3).
        RowLayout {
            visible: card.actionRow === 3
            spacing: 10
            Layout.fillWidth: true
            LinearBar {
                objectName: "updateProgress"
                value: card.progress
                Layout.fillWidth: true
            }
            SecondaryButton {
                objectName: "cancelDownloadButton"
                compact: true
                text: "取消"
                onClicked: card.cancelDownload()
            }
        }
    }
}
