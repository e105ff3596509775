import QtQuick
import Quillmere.Components
import Quillmere.Panel

// What the term pane shows before any card: what will appear here, or,
// while no language model is ready, that none is connected and a way to
// its settings.
Column {
    id: empty

    required property PanelController controller
    readonly property bool llmReady: controller.languageModel ? controller.languageModel.ready : false

    spacing: 5

    Text {
        objectName: "termsHint"
        Accessible.name: text
        width: parent.width
        text: empty.llmReady ? "讨论或播放含专业词汇、英文缩写的内容后，这里会自动弹出中文解释卡片。"
                             : "尚未连接 AI 解释模型。基础语音转文字不受影响；配置云端 API 或启动本地 Ollama 后将自动生成术语卡片。"
        font.pointSize: Theme.points(TextStyle.caption)
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
    PlainButton {
        objectName: "openAISettings"
        text: "打开 AI 解释模型设置"
        visible: !empty.llmReady
        onClicked: empty.controller.footer.openAISettings()
        contentItem: Text {
            text: "打开 AI 解释模型设置 →"
            font.pointSize: Theme.points(TextStyle.caption)
            font.weight: Font.Bold
            color: Theme.accentText
        }
    }
}
