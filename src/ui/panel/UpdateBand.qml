import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The update band: the new version, a button to the update card in the
// settings, and a cross that stops announcing this version.
BannerBand {
    id: band

    required property BannerModel banners

    spacing: 7

    Icon {
        name: "arrow.down.circle.fill"
        size: TextStyle.caption
        color: Theme.accentText
    }
    Text {
        objectName: "updateTitle"
        Accessible.name: text
        text: band.banners.updateTitle
        font.pointSize: Theme.points(TextStyle.caption)
        font.weight: Font.Bold
        color: Theme.strongText
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.minimumWidth: 0
        Layout.fillWidth: true
    }
    PrimaryButton {
        compact: true
        focusPolicy: Qt.TabFocus
        text: "查看更新"
        onClicked: band.banners.viewUpdate()
    }
    PlainButton {
        objectName: "dismissUpdate"
        implicitWidth: 18
        implicitHeight: 18
        toolTip: "忽略此版本提醒"
        onClicked: band.banners.dismissUpdate()
        contentItem: Icon {
            name: "xmark"
            size: TextStyle.caption2
            font.weight: Font.Bold
            color: Theme.bodyText
        }
    }
}
