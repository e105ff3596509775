import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// What a connection test left beside its button: its message with a check
// or a warning triangle, in the colour of its tone, at most two lines; or
// the hint that stands there before any test.
RowLayout {
    id: label

    // visible, text, icon, tone ("success", "error", "warning", "hint").
    property var line: ({})
    property real fontSize: 10

    readonly property color toneColor: {
        switch (line.tone) {
        case "success":
            return Theme.success;
        case "error":
            return Theme.errorText;
        case "warning":
            return Theme.warning;
        default:
            return Theme.mutedText;
        }
    }

    visible: line.visible === true
    spacing: 4

    Icon {
        visible: (label.line.icon || "").length > 0
        name: label.line.icon || ""
        size: label.fontSize + 3
        color: label.toneColor
        Layout.alignment: Qt.AlignTop
    }
    Text {
        objectName: "resultText"
        Accessible.name: text
        text: label.line.text || ""
        font.pointSize: Theme.points(label.line.tone === "hint" ? 10.5 : label.fontSize)
        font.weight: label.line.tone === "hint" || label.fontSize < 11 ? Font.Normal : Font.Medium
        color: label.toneColor
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        Layout.fillWidth: true

        // The whole message when two lines cannot hold it.
        ToolTipArea {
            text: parent.truncated ? parent.text : ""
        }
    }
}
