import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// The view kit in one window, for the pictures.
Window {
    id: window

    required property QtObject state

    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 10
            BrandIcon {
                size: 26
                showActiveDot: true
            }
            BrandIcon {
                size: 19
            }
            Text {
                text: "Quillmere 组件"
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.strongText
            }
        }
        RowLayout {
            spacing: 8
            PrimaryButton {
                text: "开始转写"
                iconName: "mic.fill"
            }
            PrimaryButton {
                text: "已停用"
                enabled: false
            }
            PrimaryButton {
                text: "紧凑"
                compact: true
                tintColor: Qt.rgba(0.05, 0.52, 0.25, 1)
            }
        }
        RowLayout {
            spacing: 8
            SecondaryButton {
                text: "取消"
            }
            SecondaryButton {
                text: "不可用"
                enabled: false
            }
            SecondaryButton {
                text: "紧凑"
                compact: true
            }
        }
        RowLayout {
            spacing: 8
            CompactDropdownButton {
                title: "系统音频 + 内置麦克风"
            }
            CompactDropdownButton {
                title: "自动"
                minWidth: 110
            }
        }
        FlowLayout {
            Layout.fillWidth: true
            horizontalSpacing: 6
            verticalSpacing: 6
            Repeater {
                model: ["Kubernetes", "大模型", "向量数据库", "PostgreSQL", "检索增强生成", "Transformer"]
                Rectangle {
                    required property string modelData
                    implicitWidth: chip.implicitWidth + 16
                    implicitHeight: chip.implicitHeight + 8
                    radius: height / 2
                    color: Theme.infoFill
                    border.width: 1
                    border.color: Theme.accentBorder
                    Text {
                        id: chip
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.pixelSize: 11
                        color: Theme.accentText
                    }
                }
            }
        }
        RowLayout {
            spacing: 10
            Repeater {
                model: ["checkmark.circle.fill", "circle", "sparkles", "waveform.and.mic", "pin.fill",
                    "gearshape.fill", "exclamationmark.triangle.fill", "chevron.up.chevron.down"]
                Icon {
                    required property string modelData
                    name: modelData
                    size: 16
                    color: Theme.accentText
                }
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
