import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The AI tab: what the language model is for, the choice between a cloud
// service and a local Ollama server, and the chosen back end's settings
// with the connection test. Only whether the key is shown in clear is its
// own, and that starts hidden each time the tab is shown.
SettingsScrollContainer {
    id: tabView

    // The stored back ends; the connection test; the local server.
    required property BackendSettings backends
    required property ConnectionTests connectionTests
    required property OllamaController ollama

    AITabModel {
        id: ai
        backends: tabView.backends
        connectionTests: tabView.connectionTests
    }

    SettingsTabStack {
        width: tabView.width

        TabHeading {
            title: "AI 模型"
            subtitle: "配置用于术语解释、错词校准与结构化会议纪要的 AI 模型。"
        }

        Rectangle {
            objectName: "tasksExplainer"
            implicitHeight: explainer.implicitHeight + 26
            radius: 10
            color: Theme.cardFill
            border.width: 1.2
            border.color: Qt.rgba(Theme.accentBorder.r, Theme.accentBorder.g, Theme.accentBorder.b, 0.65)
            Layout.fillWidth: true

            ColumnLayout {
                id: explainer
                x: 13
                y: 13
                width: parent.width - 26
                spacing: 10

                RowLayout {
                    spacing: 6
                    Icon {
                        name: "questionmark.circle.fill"
                        size: 14
                        color: Theme.accentText
                    }
                    Text {
                        Accessible.name: text
                        text: "这项 AI 配置具体负责哪 3 件事？"
                        font.pointSize: Theme.points(11)
                        font.weight: Font.Medium
                        color: Theme.strongText
                    }
                }
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    Repeater {
                        model: ai.taskTiles
                        delegate: Rectangle {
                            id: tile
                            required property var modelData
                            implicitHeight: tileColumn.implicitHeight + 20
                            radius: 8
                            color: Theme.neutralFill
                            border.width: 1
                            border.color: Theme.neutralBorder
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: 1

                            ColumnLayout {
                                id: tileColumn
                                x: 10
                                y: 10
                                width: parent.width - 20
                                spacing: 4

                                RowLayout {
                                    spacing: 5
                                    Icon {
                                        name: tile.modelData.icon
                                        size: 14
                                        color: Theme.accentText
                                    }
                                    Text {
                                        Accessible.name: text
                                        text: tile.modelData.title
                                        font.pointSize: Theme.points(10.5)
                                        font.weight: Font.Medium
                                        color: Theme.strongText
                                    }
                                }
                                Text {
                                    Accessible.name: text
                                    text: tile.modelData.caption
                                    font.pointSize: Theme.points(10.5)
                                    color: Theme.bodyText
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                            }
                        }
                    }
                }
                Text {
                    Accessible.name: text
                    text: "安心说明：即使暂不配置此项，基础的「实时语音转文字」也不受影响；使用云端接口时仅发送转写文字，绝不上传录音音频。"
                    font.pointSize: Theme.points(10.5)
                    color: Theme.bodyText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }

        SettingsCard {
            title: "1. 选择 AI 运行方式"
            subtitle: "推荐「云端大模型 API」（速度快、省内存）；若需 100% 断网运行可选「本地 Ollama」"
            Layout.fillWidth: true

            RowLayout {
                spacing: 10
                Layout.fillWidth: true

                Repeater {
                    model: ai.backendCards
                    delegate: OptionBox {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "backendCard" + index
                        selected: tabView.backends.backend === modelData.backend
                        text: modelData.title
                        padding: 12
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        onClicked: ai.selectBackend(modelData.backend)

                        RowLayout {
                            spacing: 6
                            Layout.fillWidth: true
                            Icon {
                                name: card.modelData.icon
                                size: 15
                                color: card.selected ? Theme.accentText : Theme.bodyText
                            }
                            CapsuleBadge {
                                text: card.modelData.badge
                                selected: card.selected
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            OptionMark {
                                selected: card.selected
                                size: 15
                            }
                        }
                        Text {
                            Accessible.name: text
                            text: card.modelData.title
                            font.pointSize: Theme.points(10.5)
                            font.weight: Font.Medium
                            color: Theme.strongText
                            Layout.fillWidth: true
                        }
                        Text {
                            Accessible.name: text
                            text: card.modelData.caption
                            font.pointSize: Theme.points(10.5)
                            color: Theme.bodyText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }

        SettingsCard {
            objectName: "cloudCard"
            visible: tabView.backends.backend === StateEnums.DeepSeek
            title: "2. 配置云端大模型接口"
            subtitle: "第①步点选服务商自动填好地址与模型，第②步粘贴 API Key，点底部「测试连接」即可"
            Layout.fillWidth: true

            CloudSettingsSection {
                ai: ai
                Layout.fillWidth: true
            }
        }

        SettingsCard {
            objectName: "ollamaCard"
            visible: tabView.backends.backend === StateEnums.Local
            title: "2. 配置本机离线 Ollama 模型"
            subtitle: "通过本机运行的 Ollama 服务（127.0.0.1:11434）在本地完成术语提取与纠错，无需联网与 API Key"
            Layout.fillWidth: true

            OllamaSettingsSection {
                server: tabView.ollama
                ai: ai
                Layout.fillWidth: true
            }
        }
    }
}
