import QtQuick
import Quillmere.Components
import Quillmere.Panel

// The small cross that dismisses a banner.
PlainButton {
    id: control

    implicitWidth: 16
    implicitHeight: 16
    text: "关闭"

    contentItem: Icon {
        name: "xmark"
        size: TextStyle.caption2
        font.weight: Font.Bold
        color: Theme.bodyText
    }
}
