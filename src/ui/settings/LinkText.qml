import QtQuick
import Quillmere.Components

// A text that acts as a button, in the accent colour (muted when `muted`):
// "清空描述", "清空", "第三方软件许可".
PlainButton {
    id: control

    property bool muted: false
    property real fontSize: 10.5

    contentItem: Text {
        text: control.text
        font.pointSize: Theme.points(control.fontSize)
        color: control.muted ? Theme.mutedText : control.pressed ? Theme.bodyText : Theme.accentText
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
