import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// What the transcript shows before anything was said: a listening card
// while a session runs, otherwise the quick-start guide, with a way to the
// AI settings while no language model is ready.
Item {
    id: empty

    required property PanelController controller

    implicitHeight: card.implicitHeight + 2

    Rectangle {
        id: card
        y: 2
        width: parent.width
        implicitHeight: (empty.controller.session.phase === StateEnums.Running ? listening.implicitHeight : guide.implicitHeight) + 20
        height: implicitHeight
        radius: empty.controller.session.phase === StateEnums.Running ? 8 : 9
        color: Theme.cardFill
        border.width: 1
        border.color: Theme.cardBorder

        RowLayout {
            id: listening
            objectName: "listeningPlaceholder"
            visible: empty.controller.session.phase === StateEnums.Running
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 8

            Spinner {
                visible: !empty.controller.footer.recognizerFailing
                size: 14
            }
            Text {
                objectName: "listeningText"
                Accessible.name: text
                text: PanelRules.listeningText(empty.controller.footer.recognizerFailing)
                font.pointSize: Theme.points(TextStyle.caption)
                color: Theme.bodyText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            id: guide
            objectName: "onboardingGuide"
            visible: !listening.visible
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 8

            Text {
                Accessible.name: text
                text: "快速开始"
                font.pointSize: Theme.points(TextStyle.caption)
                font.weight: Font.Bold
                color: Theme.strongText
            }
            Repeater {
                model: [
                    {
                        icon: "person.2.wave.2.fill",
                        title: "1. 选择音频源",
                        detail: "看视频选左上角「系统声音」；开语音会议选「系统 + 外部声音」自动区分 我 / 对方"
                    },
                    {
                        icon: "character.book.closed.fill",
                        title: "2. 选用行业与词库（可选）",
                        detail: "点右上角「行业与词库」一键加载 AI、金融、芯片、医药等 16 套专属词表"
                    },
                    {
                        icon: "waveform",
                        title: "3. 开始实时转写",
                        detail: PanelRules.quickStartStartDetail(empty.controller.backends.asrBackend === StateEnums.Remote,
                                                                 empty.controller.offlineModel.localASRModelInstalled)
                    }
                ]
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    objectName: "quickStartStep" + (index + 1)
                    spacing: 7
                    Layout.fillWidth: true

                    Icon {
                        name: modelData.icon
                        size: TextStyle.caption2
                        font.weight: Font.Bold
                        color: Theme.accentText
                        Layout.preferredWidth: 15
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1.5
                    }
                    ColumnLayout {
                        spacing: 1
                        Layout.fillWidth: true

                        Text {
                            Accessible.name: text
                            text: modelData.title
                            font.pointSize: Theme.points(TextStyle.caption)
                            font.weight: Font.Bold
                            color: Theme.strongText
                        }
                        Text {
                            Accessible.name: text
                            text: modelData.detail
                            font.pointSize: Theme.points(TextStyle.caption2)
                            color: Theme.bodyText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            Rectangle {
                visible: !empty.controller.languageModel.ready
                implicitHeight: 1
                color: Theme.divider
                Layout.fillWidth: true
            }
            PlainButton {
                objectName: "aiSetupHint"
                text: "AI 模型尚未配置，去配置"
                visible: !empty.controller.languageModel.ready
                Layout.fillWidth: true
                onClicked: empty.controller.footer.openAISettings()
                contentItem: RowLayout {
                    spacing: 5

                    Icon {
                        name: "sparkles"
                        size: TextStyle.caption2
                        color: Theme.accentText
                    }
                    Text {
                        Accessible.name: text
                        objectName: "aiSetupHintText"
                        text: PanelRules.aiSetupHintText(empty.controller.backends.asrBackend === StateEnums.Remote,
                                                         empty.controller.offlineModel.localASRModelInstalled)
                        font.pointSize: Theme.points(TextStyle.caption2)
                        color: Theme.accentText
                        elide: Text.ElideRight
                        Layout.minimumWidth: 0
                        Layout.fillWidth: true
                    }
                    Text {
                        Accessible.name: text
                        text: "去配置 →"
                        font.pointSize: Theme.points(TextStyle.caption2)
                        font.weight: Font.Bold
                        color: Theme.accentText
                    }
                }
            }
        }
    }
}
