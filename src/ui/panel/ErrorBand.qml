import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The failure of a start or of the capture, exactly as the state words it;
// it goes when the phase leaves "failed".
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
        text: band.banners.errorText
        textFormat: Text.PlainText
        font.pixelSize: TextStyle.caption
        color: Theme.errorText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
