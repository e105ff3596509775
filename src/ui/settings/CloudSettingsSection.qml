import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The cloud back end's settings: provider presets, key, address and model,
// the billing note, DeepSeek's thinking options and the connection test.
// Every keystroke goes to the state and clears a shown test result.
ColumnLayout {
    id: section

    required property AITabModel ai

    spacing: 12

    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true

        Text {
            Accessible.name: text
            text: "快捷选择服务商（点击自动填入地址与推荐模型）"
            font.pointSize: Theme.points(11)
            font.weight: Font.Medium
            color: Theme.strongText
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            Repeater {
                model: section.ai.cloudPresets
                delegate: OptionBox {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "cloudPreset" + index
                    selected: section.ai.selectedPreset === index
                    text: modelData.name
                    radius: 8
                    padding: 0
                    spacing: 2
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    onClicked: section.ai.applyCloudPreset(index)

                    Text {
                        Accessible.name: text
                        text: chip.modelData.name
                        font.pointSize: Theme.points(10.5)
                        font.weight: Font.Medium
                        color: Theme.strongText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        Layout.topMargin: 7
                    }
                    Text {
                        Accessible.name: text
                        text: chip.modelData.tag
                        font.pointSize: Theme.points(10.5)
                        font.weight: Font.Medium
                        color: chip.selected ? Theme.accentText : Theme.mutedText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        Layout.bottomMargin: 7
                    }
                }
            }
        }
    }

    Divider {
        Layout.fillWidth: true
    }

    LabeledFormRow {
        label: "API 密钥"
        hint: "加密保存在桌面系统的密钥环中，不会写入明文配置文件"
        Layout.fillWidth: true

        SecretKeyField {
            objectName: "cloudKey"
            accessibleName: "API 密钥"
            value: section.ai.backends.deepSeekKey
            placeholderText: section.ai.keyPlaceholder
            revealed: section.ai.revealKey
            eyeIcon: section.ai.eyeIcon
            eyeToolTip: section.ai.eyeToolTip
            onEdited: text => section.ai.editKey(text)
            onEditingFinished: section.ai.finishKeyEdit()
            onToggleReveal: section.ai.revealKey = !section.ai.revealKey
        }
    }
    LabeledFormRow {
        label: "接口地址"
        hint: "点选上方服务商已自动填好；也可填企业自建 OneAPI / 阿里百炼 / 火山方舟地址"
        Layout.fillWidth: true

        FollowingTextField {
            objectName: "cloudURLField"
            accessibleName: "接口地址"
            value: section.ai.backends.cloudBaseURL
            placeholderText: section.ai.defaultCloudURL
            onEdited: text => section.ai.editBaseURL(text)
        }
    }
    LabeledFormRow {
        label: "模型名称"
        hint: "推荐使用响应快的轻量对话模型（如 deepseek-chat、gpt-4o-mini）"
        Layout.fillWidth: true

        FollowingTextField {
            objectName: "cloudModelField"
            accessibleName: "模型名称"
            value: section.ai.backends.deepSeekModel
            placeholderText: "deepseek-chat"
            onEdited: text => section.ai.editModel(text)
        }
    }

    BillingNote {
        text: "第三方云端 API（如 DeepSeek、OpenAI 等）由对应服务商直接向您的账号计费，密钥仅加密存于本机密钥环并直连服务商。Quillmere 不经手亦不承担第三方接口产生的任何费用或计费争议；建议在服务商后台为该 Key 设置月度消费上限。"
    }

    LabeledFormRow {
        objectName: "thinkingRow"
        visible: section.ai.showsThinkingRow
        label: "深度思考"
        hint: "实时听写与解释术语建议关闭（保持秒级响应）；仅复杂推理时开启"
        Layout.fillWidth: true

        Switch {
            id: thinking
            objectName: "thinkingSwitch"
            checked: section.ai.backends.deepSeekThinking
            text: "开启思考推理模式"
            Accessible.name: text
            spacing: 6
            padding: 0
            onToggled: section.ai.setThinking(checked)

            indicator: Rectangle {
                x: thinking.leftPadding
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 26
                implicitHeight: 15
                radius: height / 2
                color: thinking.checked ? Theme.primaryTint : Theme.neutralFill
                border.width: 1
                border.color: thinking.checked ? Theme.primaryTint : Theme.neutralBorder

                Rectangle {
                    x: thinking.checked ? parent.width - width - 2 : 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    radius: 5.5
                    color: "white"
                    border.width: thinking.checked ? 0 : 1
                    border.color: Theme.neutralBorder
                }
            }
            FocusRing {
                target: thinking.indicator
                focusItem: thinking
                cornerRadius: height / 2
            }
            contentItem: Text {
                leftPadding: thinking.indicator.width + thinking.spacing
                text: thinking.text
                font.pointSize: Theme.points(10)
                color: Theme.strongText
                verticalAlignment: Text.AlignVCenter
            }
        }
        CompactDropdownButton {
            objectName: "effortDropdown"
            visible: section.ai.backends.deepSeekThinking
            title: section.ai.effortTitle
            minWidth: 72
            source: section.ai.effortMenu
        }
        Item {
            Layout.fillWidth: true
        }
    }

    Divider {
        Layout.fillWidth: true
    }

    ConnectionTestRow {
        buttonTitle: "测试 AI 接口连接"
        inFlight: section.ai.connectionTests.llmTestInFlight
        line: section.ai.testLine
        onTest: section.ai.testConnection()
    }
}
