import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The offer to remember a correction the user made by hand. A long pair is
// cut in the middle, so the start of the wrong term and the end of the
// corrected one both stay in view.
BannerBand {
    id: band

    required property BannerModel banners

    Icon {
        name: "sparkles"
        size: TextStyle.caption
        color: Theme.accentText
    }
    Text {
        objectName: "suggestionText"
        Accessible.name: text
        text: band.banners.suggestionText
        textFormat: Text.PlainText
        font.pointSize: Theme.points(TextStyle.caption)
        color: Theme.strongText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        Layout.minimumWidth: 0
        Layout.fillWidth: true
    }
    ChipButton {
        objectName: "acceptSuggestion"
        text: "+ 记住纠错"
        fontSize: 10.5
        toolTip: "加入自定义同音词库，后续再听错将自动纠正"
        onClicked: band.banners.acceptSuggestion()
    }
    DismissButton {
        objectName: "dismissSuggestion"
        onClicked: band.banners.dismissSuggestion()
    }
}
