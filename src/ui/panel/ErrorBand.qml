import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The failure of a start or of the capture, exactly as the state words it;
// it goes when the phase leaves "failed". A start that could not make its
// recognition engine offers the settings where that is put right.
BannerBand {
    id: band

    required property BannerModel banners

    color: Theme.errorFill

    Icon {
        name: "exclamationmark.octagon.fill"
        size: TextStyle.caption
        color: Theme.errorText
        Layout.alignment: Qt.AlignTop
    }
    Text {
        objectName: "errorText"
        Accessible.name: text
        text: band.banners.errorText
        textFormat: Text.PlainText
        font.pointSize: Theme.points(TextStyle.caption)
        color: Theme.errorText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    SecondaryButton {
        objectName: "errorSettingsButton"
        visible: band.banners.errorOpensSettings
        compact: true
        focusPolicy: Qt.TabFocus
        text: band.banners.engineSettingsTitle
        onClicked: band.banners.openEngineSettings()
        Layout.alignment: Qt.AlignTop
    }
}
