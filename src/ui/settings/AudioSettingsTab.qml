import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The audio tab: what is captured and from which microphone, the language
// recognition prefers, and the recognition engine. It keeps nothing of its
// own; the panel's source and language pills change the same session.
SettingsScrollContainer {
    id: tabView

    required property LiveSession session
    required property AudioCapture audioCapture
    required property BackendSettings backends
    required property ConnectionTests connectionTests
    required property OfflineModelController offlineModel
    required property WindowController windows

    AudioTabModel {
        id: audio
        session: tabView.session
        audioCapture: tabView.audioCapture
    }

    SettingsTabStack {
        width: tabView.width

        TabHeading {
            title: "音频与转写"
            subtitle: "选择音频源与语音转写引擎。默认使用本机离线模型：模型在首次使用时下载一次，之后无需联网或配置 AI 接口即可转写。"
        }

        SettingsCard {
            title: "1. 选择音频源"
            subtitle: "按声音来源选择采集通道，与主面板左上角音频源保持同步"
            Layout.fillWidth: true

            RowLayout {
                spacing: 10
                Layout.fillWidth: true

                Repeater {
                    model: audio.captureCards
                    delegate: OptionBox {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "captureCard" + index
                        selected: audio.captureMode === modelData.mode
                        text: modelData.title
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        onClicked: audio.selectCaptureMode(modelData.mode)

                        RowLayout {
                            Layout.fillWidth: true
                            Icon {
                                name: modelData.icon
                                size: 14
                                color: card.selected ? Theme.accentText : Theme.bodyText
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            OptionMark {
                                selected: card.selected
                            }
                        }
                        Text {
                            Accessible.name: text
                            text: modelData.title
                            font.pointSize: Theme.points(11)
                            font.weight: Font.Bold
                            color: Theme.strongText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Text {
                            Accessible.name: text
                            text: modelData.caption
                            font.pointSize: Theme.points(10.5)
                            color: Theme.bodyText
                            lineHeight: 1.1
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "microphoneArea"
                visible: audio.showsMicrophoneArea
                spacing: 8
                Layout.fillWidth: true

                Divider {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                }
                RowLayout {
                    spacing: 10
                    Layout.fillWidth: true

                    Text {
                        Accessible.name: text
                        text: "当前麦克风"
                        font.pointSize: Theme.points(10.5)
                        color: Theme.strongText
                        Layout.preferredWidth: 74
                    }
                    Text {
                        objectName: "noMicrophone"
                        Accessible.name: text
                        visible: !audio.hasInputDevices
                        text: "未检测到可用麦克风设备"
                        font.pointSize: Theme.points(10)
                        color: Theme.warning
                    }
                    CompactDropdownButton {
                        objectName: "microphoneChooser"
                        visible: audio.hasInputDevices
                        title: audio.microphoneTitle
                        minWidth: 160
                        source: audio.microphoneMenu
                        Layout.maximumWidth: 280
                    }
                    SecondaryButton {
                        objectName: "refreshDevices"
                        compact: true
                        text: "刷新设备"
                        iconName: "arrow.clockwise"
                        onClicked: audio.refreshDevices()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                Rectangle {
                    objectName: "headphonesNote"
                    visible: audio.showsHeadphonesNote
                    implicitHeight: note.implicitHeight + 20
                    radius: 7
                    color: Qt.rgba(Theme.infoFill.r, Theme.infoFill.g, Theme.infoFill.b, 0.65)
                    border.width: 1
                    border.color: Qt.rgba(Theme.accentBorder.r, Theme.accentBorder.g, Theme.accentBorder.b, 0.55)
                    Layout.fillWidth: true

                    RowLayout {
                        id: note
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 8

                        Icon {
                            name: "headphones"
                            size: 14
                            color: Theme.accentText
                            Layout.alignment: Qt.AlignTop
                        }
                        Text {
                            Accessible.name: text
                            text: "会议双路建议佩戴耳机效果最佳；若使用扬声器外放，已自动开启回声抑制防止把对方的声音误记到「我」名下。"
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
            title: "2. 识别语言偏好"
            subtitle: "中文夹杂英文专业术语请选「中英自动」；仅收听全英文内容时选「英文」"
            Layout.fillWidth: true

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                Repeater {
                    model: audio.languageOptions
                    delegate: OptionBox {
                        id: option
                        required property var modelData
                        required property int index
                        objectName: "languageOption" + index
                        selected: tabView.session.language === modelData.language
                        text: modelData.title
                        padding: 8
                        radius: 7
                        selectedBorderWidth: 1.4
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        onClicked: audio.selectLanguage(modelData.language)

                        RowLayout {
                            spacing: 6
                            Layout.alignment: Qt.AlignHCenter
                            OptionMark {
                                selected: option.selected
                            }
                            Text {
                                Accessible.name: text
                                text: option.modelData.title
                                font.pointSize: Theme.points(11.5)
                                font.weight: option.selected ? Font.Bold : Font.Normal
                                color: Theme.strongText
                            }
                        }
                    }
                }
            }
        }

        SettingsCard {
            title: "3. 语音转写引擎"
            subtitle: "支持本机离线模型（推荐，首次使用时下载一次）或自定义连接团队 / 云端语音转写接口"
            Layout.fillWidth: true

            EngineSection {
                session: tabView.session
                backends: tabView.backends
                connectionTests: tabView.connectionTests
                offlineModel: tabView.offlineModel
                windows: tabView.windows
                Layout.fillWidth: true
                onRevealRequested: form => tabView.reveal(form)
            }
        }
    }
}
