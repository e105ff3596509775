import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The result of the domain tab's last action, shown at `place` only when
// that is where the draft says the action was: a success in green, a
// warning (something that did not happen, and why) in amber, read whole.
Rectangle {
    id: banner

    required property DomainDraft draft
    required property int place

    objectName: "statusBanner"
    visible: banner.draft.statusBanner.length > 0 && banner.draft.statusBannerPlace === place
    radius: 7
    color: banner.draft.statusBannerIsWarning ? Theme.warmFill : Theme.runningFill
    implicitHeight: bannerRow.implicitHeight + 12

    RowLayout {
        id: bannerRow
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 6
        Icon {
            name: banner.draft.statusBannerIsWarning ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
            size: 11
            color: bannerText.color
            // Centred on the first line of the text.
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: Math.max(0, (bannerText.implicitHeight / Math.max(1, bannerText.lineCount) - 11) / 2)
        }
        Text {
            id: bannerText
            objectName: "statusBannerText"
            Accessible.name: text
            text: banner.draft.statusBanner
            font.pointSize: Theme.points(11)
            font.weight: Font.Medium
            color: banner.draft.statusBannerIsWarning ? Theme.warning : Theme.success
            // What did not happen, and why, is read whole.
            wrapMode: banner.draft.statusBannerIsWarning ? Text.Wrap : Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: banner.draft.statusBannerIsWarning ? 4 : 1
            Layout.fillWidth: true
        }
    }
    // A long report (an import that refused files) is cut.
    ToolTipArea {
        text: bannerText.truncated ? banner.draft.statusBanner : ""
    }
}

