import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// A running export: its progress line, the way to skip the summary, and
// cancel.
BannerCard {
    id: card

    required property BannerModel banners

    topSpace: 6
    bottomMargin: 4
    inset: 9
    fill: Theme.cardFill
    outline: Theme.cardBorder

    RowLayout {
        spacing: 7
        Layout.fillWidth: true

        Spinner {
            size: 16
        }
        Text {
            objectName: "exportProgressText"
            Accessible.name: text
            text: card.banners.exportProgressText
            textFormat: Text.PlainText
            font.pointSize: Theme.points(12)
            font.weight: Font.Medium
            color: Theme.strongText
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.minimumWidth: 0
            Layout.fillWidth: true
        }
        LinkButton {
            objectName: "skipSummary"
            text: "仅导原文"
            toolTip: "跳过 AI 总结，立即导出转写时间轴与术语词典"
            onClicked: card.banners.skipSummary()
        }
        PlainButton {
            objectName: "cancelExport"
            implicitWidth: 18
            implicitHeight: 18
            toolTip: "取消导出"
            onClicked: card.banners.cancelExport()
            contentItem: Icon {
                name: "xmark.circle.fill"
                size: 13
                color: Theme.bodyText
            }
        }
    }
}
