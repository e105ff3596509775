import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// The sidebar's small card on the program's two stages.
Rectangle {
    implicitHeight: column.implicitHeight + 22
    radius: 9
    color: Theme.cardFill
    border.width: 1
    border.color: Theme.cardBorder

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 11
        spacing: 6

        Text {
            Accessible.name: text
            text: "两步工作原理"
            font.pointSize: Theme.points(10.5)
            font.weight: Font.Bold
            color: Theme.strongText
        }
        Repeater {
            model: [
                ["①", "语音转写：声音→文字（默认本机离线，模型首次使用时下载一次）"],
                ["②", "AI 增强：解释专业术语、纠错并生成会议纪要"]
            ]
            delegate: RowLayout {
                required property var modelData
                spacing: 5
                Layout.fillWidth: true

                Text {
                    Accessible.name: text
                    text: modelData[0]
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Bold
                    color: Theme.accentText
                    Layout.alignment: Qt.AlignTop
                }
                Text {
                    Accessible.name: text
                    text: modelData[1]
                    font.pointSize: Theme.points(10)
                    color: Theme.bodyText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
