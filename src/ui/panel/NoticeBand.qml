import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The notice: one sentence for the user, wrapping as long as it needs, with
// the dismiss cross at the trailing edge, level with its first line.
BannerBand {
    id: band

    required property BannerModel banners

    Icon {
        name: "info.circle.fill"
        size: TextStyle.caption
        color: Theme.accentText
        Layout.alignment: Qt.AlignTop
    }
    Text {
        objectName: "noticeText"
        Accessible.name: text
        text: band.banners.noticeText
        textFormat: Text.PlainText
        font.pointSize: Theme.points(TextStyle.caption)
        color: Theme.strongText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
    }
    DismissButton {
        objectName: "dismissNotice"
        Layout.alignment: Qt.AlignTop
        onClicked: band.banners.dismissNotice()
    }
}
