import QtQuick
import Quillmere.Components
import Quillmere.Panel

// A text button drawn as bold accent text, such as "返回实时".
PlainButton {
    id: control

    property real fontSize: 12

    contentItem: Text {
        text: control.text
        font.pointSize: Theme.points(control.fontSize)
        font.weight: Font.Bold
        color: Theme.accentText
        opacity: control.pressed ? 0.7 : 1
    }
}
