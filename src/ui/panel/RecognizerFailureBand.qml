import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The running session's recogniser keeps failing, or gave up speech: what is
// wrong, in the error band's colours, and the way to its settings. A failure
// goes with the next recognition that succeeds; news of lost speech stays
// until the user closes it.
BannerBand {
    id: band

    required property BannerModel banners

    color: Theme.errorFill

    Icon {
        name: "exclamationmark.triangle.fill"
        size: TextStyle.caption
        color: Theme.errorText
        Layout.alignment: Qt.AlignTop
    }
    Text {
        objectName: "recognizerFailureText"
        Accessible.name: text
        text: band.banners.recognizerFailureText
        textFormat: Text.PlainText
        font.pointSize: Theme.points(TextStyle.caption)
        color: Theme.errorText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    SecondaryButton {
        objectName: "recognizerSettingsButton"
        compact: true
        focusPolicy: Qt.TabFocus
        text: band.banners.engineSettingsTitle
        onClicked: band.banners.openEngineSettings()
        Layout.alignment: Qt.AlignTop
    }
    DismissButton {
        objectName: "lostSpeechDismissButton"
        visible: band.banners.recognizerNewsDismissable
        Accessible.name: "关闭"
        onClicked: band.banners.dismissLostSpeech()
        Layout.alignment: Qt.AlignTop
    }
}
