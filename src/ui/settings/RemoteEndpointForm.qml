import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The remote engine's endpoint: presets, address, model and key, the note
// on billing and the connection test. Every keystroke goes to the state (the
// key into the vault once its editing ends); Return restarts a running
// session so the new endpoint takes effect.
ColumnLayout {
    id: form

    // The remote engine's stored settings; its connection test.
    required property BackendSettings backends
    required property ConnectionTests connectionTests
    required property TranscriptionEngineModel engine

    spacing: 10

    // The address, the model, then the key: the first still empty takes
    // the keyboard, else the address.
    function focusFirstEmptyField() {
        const fields = [urlField, modelField, keyField.field];
        const empty = fields.find(field => field.text.length === 0);
        (empty || urlField).forceActiveFocus(Qt.TabFocusReason);
    }

    Flow {
        spacing: 6
        Layout.fillWidth: true

        Text {
            Accessible.name: text
            text: "一键填入预设："
            font.pointSize: Theme.points(10.5)
            color: Theme.bodyText
            height: 22
            verticalAlignment: Text.AlignVCenter
        }
        Repeater {
            model: form.engine.remotePresets
            delegate: PlainButton {
                id: chip
                required property var modelData
                required property int index
                objectName: "remotePreset" + index
                text: modelData.title
                implicitHeight: 22
                leftPadding: 9
                rightPadding: 9
                focusRadius: height / 2
                onClicked: form.engine.applyPreset(chip.index)

                background: Rectangle {
                    radius: height / 2
                    color: Theme.infoFill
                    border.width: 1
                    border.color: Theme.accentBorder
                }
                contentItem: Text {
                    text: chip.text
                    font.pointSize: Theme.points(10.5)
                    font.weight: Font.Medium
                    color: Theme.accentText
                    verticalAlignment: Text.AlignVCenter
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }

    LabeledFormRow {
        label: "接口地址"
        hint: "支持 OpenAI 兼容 /v1 地址或 whisper.cpp /inference 路径"
        Layout.fillWidth: true

        FollowingTextField {
            id: urlField
            objectName: "remoteURLField"
            accessibleName: "接口地址"
            value: form.backends.remoteASRURL
            placeholderText: form.engine.defaultRemoteURL
            onEdited: text => form.engine.editURL(text)
            onSubmitted: form.engine.submitField()
        }
    }
    LabeledFormRow {
        label: "识别模型"
        hint: "服务端部署的语音模型名称"
        Layout.fillWidth: true

        FollowingTextField {
            id: modelField
            objectName: "remoteModelField"
            accessibleName: "识别模型"
            value: form.backends.remoteASRModel
            placeholderText: "whisper-large-v3-turbo"
            onEdited: text => form.engine.editModel(text)
            onSubmitted: form.engine.submitField()
        }
    }
    LabeledFormRow {
        label: "访问密钥"
        hint: "本地内网免鉴权服务可留空；云端密钥加密存于桌面密钥环"
        Layout.fillWidth: true

        SecretKeyField {
            id: keyField
            objectName: "remoteKey"
            accessibleName: "访问密钥"
            value: form.backends.remoteASRKey
            placeholderText: "API Key（选填）"
            revealed: form.engine.revealKey
            eyeIcon: form.engine.eyeIcon
            eyeToolTip: form.engine.eyeToolTip
            onEdited: text => form.engine.editKey(text)
            onEditingFinished: form.engine.finishKeyEdit()
            onSubmitted: form.engine.submitField()
            onToggleReveal: form.engine.revealKey = !form.engine.revealKey
        }
    }

    BillingNote {
        text: "第三方语音接口费用由对应服务商直接向您的账号计费，本软件不经手亦不承担第三方产生的任何调用费用；建议在服务商后台为该 Key 设置月度消费上限。"
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        SecondaryButton {
            id: testButton
            objectName: "remoteTestButton"
            compact: true
            text: "测试语音接口连通性"
            enabled: !form.connectionTests.asrTestInFlight
            onClicked: form.engine.testConnection()

            contentItem: Row {
                spacing: 5
                opacity: testButton.look.labelOpacity

                MiniSpinner {
                    objectName: "testSpinner"
                    visible: form.connectionTests.asrTestInFlight
                    size: 11
                    color: testButton.look.label
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    Accessible.name: text
                    text: testButton.text
                    font.pointSize: Theme.points(testButton.look.fontSize)
                    font.weight: testButton.look.fontWeight
                    color: testButton.look.label
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        TestResultLabel {
            objectName: "remoteTestLine"
            line: form.engine.testLine
            fontSize: 10
            Layout.fillWidth: true
        }
    }
}
