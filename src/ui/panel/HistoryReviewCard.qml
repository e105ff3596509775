import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// Shown while a saved session is open for reading: its title and the way
// back to the live session.
BannerCard {
    id: card

    required property BannerModel banners

    topSpace: 6
    bottomMargin: 4
    inset: 9
    fill: Theme.infoFill
    outline: Theme.accentBorder

    RowLayout {
        spacing: 6
        Layout.fillWidth: true

        Icon {
            name: "clock.arrow.circlepath"
            size: 12
            color: Theme.accentText
        }
        Text {
            objectName: "historyReviewTitle"
            Accessible.name: text
            text: card.banners.historyReviewTitle
            textFormat: Text.PlainText
            font.pointSize: Theme.points(12)
            font.weight: Font.Bold
            color: Theme.strongText
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.minimumWidth: 0
            Layout.fillWidth: true
        }
        LinkButton {
            objectName: "backToLive"
            text: "返回实时"
            onClicked: card.banners.closeHistory()
        }
    }
}
