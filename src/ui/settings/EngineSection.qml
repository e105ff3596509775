import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The audio tab's engine card: the offline and the remote engine, then the
// offline model's panel or the remote endpoint form. The download, the
// clean-up and the test are the parts' work; this shows their fields.
ColumnLayout {
    id: section

    required property LiveSession session
    required property BackendSettings backends
    required property ConnectionTests connectionTests
    required property OfflineModelController offlineModel
    required property WindowController windows
    // The remote form is to be brought into view (the view that scrolls
    // does it); its first empty field has the keyboard.
    signal revealRequested(Item form)

    spacing: 8

    TranscriptionEngineModel {
        id: engine
        session: section.session
        backends: section.backends
        connectionTests: section.connectionTests
        offlineModel: section.offlineModel
        windows: section.windows
        onRemoteFormRequested: section.revealRemoteForm()
    }
    // Asked for by the panel as the tab was made: once it is laid out.
    Component.onCompleted: {
        if (engine.takeRemoteFormRequest())
            Qt.callLater(revealRemoteForm);
    }
    function revealRemoteForm() {
        section.revealRequested(remoteForm);
        remoteForm.focusFirstEmptyField();
    }

    Repeater {
        model: engine.engineCards
        delegate: OptionBox {
            id: card
            required property var modelData
            required property int index
            objectName: "engineCard" + index
            selected: section.backends.asrBackend === modelData.engine
            text: modelData.title
            radius: 8
            selectedBorderWidth: 1.4
            Layout.fillWidth: true
            onClicked: engine.selectEngine(modelData.engine)

            RowLayout {
                spacing: 10
                Layout.fillWidth: true

                OptionMark {
                    selected: card.selected
                    selectedName: "largecircle.fill.circle"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true

                    Flow {
                        spacing: 7
                        Layout.fillWidth: true

                        Text {
                            Accessible.name: text
                            text: card.modelData.title
                            font.pointSize: Theme.points(11)
                            font.weight: Font.Medium
                            color: Theme.strongText
                            height: badge.height
                            verticalAlignment: Text.AlignVCenter
                        }
                        CapsuleBadge {
                            id: badge
                            objectName: "engineBadge"
                            text: card.modelData.badge
                            selected: card.selected
                        }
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

    Divider {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
    }

    // The offline model: exactly one of its four states.
    ColumnLayout {
        objectName: "offlinePanel"
        visible: section.backends.asrBackend === StateEnums.Local
        spacing: 0
        Layout.fillWidth: true

        Rectangle {
            objectName: "modelDownloading"
            visible: engine.modelPanel === TranscriptionEngineModel.Downloading
            implicitHeight: downloading.implicitHeight + 20
            radius: 8
            color: Theme.infoFill
            border.width: 1
            border.color: Theme.accentBorder
            Layout.fillWidth: true

            ColumnLayout {
                id: downloading
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 7

                RowLayout {
                    spacing: 7
                    Layout.fillWidth: true

                    MiniSpinner {
                        size: 12
                    }
                    Text {
                        objectName: "downloadStatus"
                        Accessible.name: text
                        text: engine.downloadStatusText
                        font.pointSize: Theme.points(11)
                        font.weight: Font.Medium
                        color: Theme.strongText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    SecondaryButton {
                        objectName: "cancelDownload"
                        compact: true
                        text: "取消下载"
                        onClicked: engine.cancelDownload()
                    }
                }
                LinearBar {
                    objectName: "downloadBar"
                    value: engine.downloadProgress
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            objectName: "modelReady"
            visible: engine.modelPanel === TranscriptionEngineModel.Ready
            implicitHeight: ready.implicitHeight + 20
            radius: 8
            color: Qt.rgba(Theme.runningFill.r, Theme.runningFill.g, Theme.runningFill.b, 0.65)
            border.width: 1
            border.color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.35)
            Layout.fillWidth: true

            RowLayout {
                id: ready
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 8

                Icon {
                    name: "checkmark.circle.fill"
                    size: 16
                    color: Theme.success
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text {
                        objectName: "readyTitle"
                        Accessible.name: text
                        text: engine.readyTitle
                        font.pointSize: Theme.points(11)
                        font.weight: Font.Bold
                        color: Theme.strongText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Text {
                        Accessible.name: text
                        text: "语音识别 100% 在本机运行；后续升级 Quillmere 版本时该模型将自动保留复用。"
                        font.pointSize: Theme.points(10)
                        color: Theme.bodyText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                SecondaryButton {
                    objectName: "cleanUpModel"
                    visible: engine.showsCleanUp
                    compact: true
                    text: "清理模型释放空间"
                    onClicked: engine.deleteDownloadedModel()
                }
            }
        }

        Rectangle {
            objectName: "modelMissing"
            visible: engine.modelPanel === TranscriptionEngineModel.Missing
            implicitHeight: missing.implicitHeight + 20
            radius: 8
            color: Theme.warmFill
            border.width: 1
            border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.45)
            Layout.fillWidth: true

            RowLayout {
                id: missing
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 10

                Icon {
                    name: "arrow.down.circle.fill"
                    size: 21
                    color: Theme.accentText
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text {
                        Accessible.name: text
                        text: "尚未下载本地离线语音模型（约 228 MB）"
                        font.pointSize: Theme.points(11)
                        font.weight: Font.Bold
                        color: Theme.strongText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Text {
                        Accessible.name: text
                        text: "为保持安装包轻巧秒下，离线模型支持按需一键拉取（下载一次终身复用，含 SHA-256 完整性校验）。"
                        font.pointSize: Theme.points(10)
                        color: Theme.bodyText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                PrimaryButton {
                    objectName: "downloadModel"
                    compact: true
                    text: "一键下载离线模型"
                    onClicked: engine.downloadModel()
                }
            }
        }
        Rectangle {
            objectName: "modelFailed"
            visible: engine.modelPanel === TranscriptionEngineModel.Failed
            implicitHeight: failed.implicitHeight + 20
            radius: 8
            color: Theme.errorFill
            border.width: 1
            border.color: Qt.rgba(Theme.errorText.r, Theme.errorText.g, Theme.errorText.b, 0.45)
            Layout.fillWidth: true

            RowLayout {
                id: failed
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 10

                Icon {
                    name: "exclamationmark.triangle.fill"
                    size: 18
                    color: Theme.errorText
                    Layout.alignment: Qt.AlignTop
                }
                // A positioner, not a layout: two texts that wrap anew inside
                // a nested layout each ask the row for another pass, more
                // than Qt allows it (a polish loop) when the reason comes.
                Column {
                    id: failedTexts
                    spacing: 2
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    Text {
                        Accessible.name: text
                        text: "尚未下载本地离线语音模型（约 228 MB）"
                        font.pointSize: Theme.points(11)
                        font.weight: Font.Bold
                        color: Theme.strongText
                        wrapMode: Text.Wrap
                        width: failedTexts.width
                    }
                    Text {
                        objectName: "downloadFailure"
                        Accessible.name: text
                        width: failedTexts.width
                        text: engine.failureText
                        font.pointSize: Theme.points(10)
                        color: Theme.errorText
                        wrapMode: Text.Wrap
                    }
                }
                PrimaryButton {
                    objectName: "retryDownload"
                    compact: true
                    iconName: "arrow.clockwise"
                    text: "重试下载"
                    onClicked: engine.downloadModel()
                }
            }
        }
    }

    RemoteEndpointForm {
        id: remoteForm
        objectName: "remoteForm"
        visible: section.backends.asrBackend === StateEnums.Remote
        backends: section.backends
        connectionTests: section.connectionTests
        engine: engine
        Layout.fillWidth: true
        Layout.topMargin: 2
    }
}
