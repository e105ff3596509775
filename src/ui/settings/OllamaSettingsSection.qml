import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The local back end's settings: whether an Ollama server answers, the
// model among those it has, pulls with their progress, and the connection
// test; with no server, what to do instead. The refresh, the pulls and the
// test are the state's work; this shows the fields they update.
ColumnLayout {
    id: section

    // The local server, whose status and models the card shows.
    required property OllamaController server
    required property AITabModel ai
    readonly property bool running: server.daemonRunning

    spacing: 11

    OllamaCardModel {
        id: ollama
        backends: section.ai.backends
        ollama: section.server
    }

    RowLayout {
        spacing: 8
        Layout.fillWidth: true

        Rectangle {
            objectName: "ollamaDot"
            implicitWidth: 9
            implicitHeight: 9
            radius: 4.5
            color: section.running ? Theme.success : Theme.warning
        }
        Text {
            objectName: "ollamaStatus"
            Accessible.name: text
            text: ollama.statusText
            font.pointSize: Theme.points(11)
            font.weight: Font.Medium
            color: Theme.strongText
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        SecondaryButton {
            objectName: "ollamaRefresh"
            compact: true
            text: ollama.refreshTitle
            iconName: "arrow.clockwise"
            enabled: !ollama.checking
            onClicked: ollama.refreshStatus()
        }
    }

    LabeledFormRow {
        visible: section.running
        label: "当前模型"
        hint: "推荐 4B~7B 级别 Qwen 模型，兼顾速度与中英术语理解"
        Layout.fillWidth: true

        CompactDropdownButton {
            objectName: "ollamaModelChooser"
            visible: ollama.hasInstalledModels
            title: ollama.modelTitle
            minWidth: 160
            source: ollama.modelMenu
            Layout.maximumWidth: 320
        }
        FollowingTextField {
            objectName: "ollamaModelField"
            accessibleName: "当前模型"
            visible: !ollama.hasInstalledModels
            value: section.ai.backends.ollamaModel
            placeholderText: "qwen3.5:4b"
            onEdited: text => ollama.editModel(text)
            Layout.fillWidth: false
            Layout.preferredWidth: 200
        }
        Item {
            Layout.fillWidth: true
        }
    }

    // A running pull.
    Rectangle {
        objectName: "ollamaPullBox"
        visible: section.running && ollama.pullArea === OllamaCardModel.PullBox
        implicitHeight: pullColumn.implicitHeight + 20
        radius: 8
        color: Theme.neutralFill
        border.width: 1
        border.color: Theme.neutralBorder
        Layout.fillWidth: true

        ColumnLayout {
            id: pullColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "pullStatus"
                    Accessible.name: text
                    text: ollama.pullStatusText
                    font.pointSize: Theme.points(10)
                    color: Theme.strongText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                SecondaryButton {
                    objectName: "cancelPull"
                    compact: true
                    text: "取消下载"
                    onClicked: ollama.cancelPull()
                }
            }
            LinearBar {
                objectName: "pullBar"
                visible: ollama.pullDeterminate
                value: ollama.pullFraction
                Layout.fillWidth: true
            }
            MiniSpinner {
                objectName: "pullSpinner"
                visible: !ollama.pullDeterminate
                size: 12
            }
        }
    }

    // The current model is missing.
    Rectangle {
        objectName: "ollamaMissingBox"
        visible: section.running && ollama.pullArea === OllamaCardModel.MissingModelBox
        implicitHeight: missingRow.implicitHeight + 20
        radius: 8
        color: Theme.warmFill
        border.width: 1
        border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.45)
        Layout.fillWidth: true

        RowLayout {
            id: missingRow
            x: 10
            y: 10
            width: parent.width - 20

            Icon {
                name: "arrow.down.circle.fill"
                size: 14
                color: Theme.warning
            }
            Text {
                Accessible.name: text
                text: ollama.missingModelText
                font.pointSize: Theme.points(10.5)
                color: Theme.warning
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PrimaryButton {
                objectName: "pullCurrent"
                compact: true
                text: ollama.downloadCurrentTitle
                onClicked: ollama.pullCurrentModel()
            }
        }
    }

    // The other recommended models the server lacks.
    Flow {
        objectName: "ollamaOtherModels"
        visible: section.running && ollama.pullArea === OllamaCardModel.OtherModelsRow
        spacing: 6
        Layout.fillWidth: true

        Text {
            Accessible.name: text
            text: "一键下载其他推荐离线模型："
            font.pointSize: Theme.points(10.5)
            color: Theme.bodyText
            height: 22
            verticalAlignment: Text.AlignVCenter
        }
        Repeater {
            model: ollama.missingRecommendedModels
            delegate: SecondaryButton {
                required property string modelData
                compact: true
                text: ollama.downloadTitle(modelData)
                onClicked: ollama.pullModel(modelData)
            }
        }
    }

    Divider {
        visible: section.running
        Layout.fillWidth: true
    }

    ConnectionTestRow {
        visible: section.running
        buttonTitle: "测试本地模型响应"
        inFlight: section.ai.connectionTests.llmTestInFlight
        line: section.ai.testLine
        onTest: section.ai.testConnection()
    }

    // No server answers.
    Rectangle {
        objectName: "ollamaHelp"
        visible: !section.running
        implicitHeight: help.implicitHeight + 24
        radius: 8
        color: Theme.warmFill
        border.width: 1
        border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.45)
        Layout.fillWidth: true

        ColumnLayout {
            id: help
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 7

            Text {
                Accessible.name: text
                text: "如何使用本地离线 AI？"
                font.pointSize: Theme.points(10.5)
                font.weight: Font.Medium
                color: Theme.warning
            }
            Text {
                Accessible.name: text
                text: "1. 若电脑已安装 Ollama，请先启动 Ollama 服务（例如在终端运行 ollama serve），再点右上角「重新检测」。\n"
                    + "2. 若不想在本机安装几个 GB 的大模型，直接切回上方「云端大模型 API」即可。"
                font.pointSize: Theme.points(10)
                color: Theme.strongText
                lineHeight: Math.ceil((12 + 2) * Theme.fontScale)
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            PrimaryButton {
                objectName: "switchToCloud"
                compact: true
                text: "改用云端大模型 API"
                onClicked: ollama.switchToCloud()
            }
        }
    }
}
