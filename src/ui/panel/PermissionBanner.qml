import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// A permission banner: the amber warning with its message, and the three
// buttons: grant, open the desktop's sound settings, restart the program.
BannerCard {
    id: banner

    property string message
    signal grant
    signal openSettings
    signal restart

    fill: Theme.warmFill
    outline: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.45)

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        RowLayout {
            spacing: 6
            Layout.fillWidth: true

            Icon {
                name: "exclamationmark.triangle.fill"
                size: 12.5
                color: Theme.warning
                Layout.alignment: Qt.AlignTop
            }
            Text {
                objectName: "permissionMessage"
                Accessible.name: text
                text: banner.message
                font.pointSize: Theme.points(12)
                font.weight: Font.Medium
                color: Theme.strongText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
            }
        }
        RowLayout {
            spacing: 6

            SecondaryButton {
                compact: true
                focusPolicy: Qt.TabFocus
                text: "授权"
                onClicked: banner.grant()
            }
            SecondaryButton {
                compact: true
                focusPolicy: Qt.TabFocus
                text: "声音设置"
                onClicked: banner.openSettings()
            }
            SecondaryButton {
                compact: true
                focusPolicy: Qt.TabFocus
                text: "重启应用"
                onClicked: banner.restart()
            }
        }
    }
}
