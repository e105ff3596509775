import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The notice: one sentence for the user, wrapping as long as it needs, with
// the dismiss cross at the trailing edge, level with its first line. A
// notice with technical text behind it (a download's failure in libcurl's
// words) keeps that text under "详情", so the sentence and its advice stay
// short enough to be read whole.
BannerBand {
    id: band

    required property BannerModel banners

    Icon {
        name: "info.circle.fill"
        size: TextStyle.caption
        color: Theme.accentText
        Layout.alignment: Qt.AlignTop
    }
    ColumnLayout {
        spacing: 3
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop

        Text {
            objectName: "noticeText"
            Accessible.name: text
            text: band.banners.noticeText
            textFormat: Text.PlainText
            font.pointSize: Theme.points(TextStyle.caption)
            color: Theme.strongText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            objectName: "noticeDetail"
            Accessible.name: text
            visible: detailToggle.checked && text.length > 0
            text: band.banners.noticeDetail
            textFormat: Text.PlainText
            font.pointSize: Theme.points(TextStyle.caption2)
            color: Theme.bodyText
            // Between words where it can: a long address may still break.
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    LinkButton {
        id: detailToggle
        objectName: "noticeDetailToggle"
        visible: band.banners.noticeDetail.length > 0
        checkable: true
        text: "详情"
        fontSize: TextStyle.caption
        Layout.alignment: Qt.AlignTop
    }
    DismissButton {
        objectName: "dismissNotice"
        Layout.alignment: Qt.AlignTop
        onClicked: band.banners.dismissNotice()
    }
}
