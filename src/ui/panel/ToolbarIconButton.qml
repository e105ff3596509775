import QtQuick
import Quillmere.Components
import Quillmere.Panel

// One of the toolbar's glyph buttons: the icon centred in a 24 × 22 frame
// that takes the click, grey, and dimmed while the button is disabled.
PlainButton {
    id: control

    property string iconName
    property real iconSize: 12.5

    implicitWidth: 24
    implicitHeight: 22

    contentItem: Icon {
        name: control.iconName
        size: control.iconSize
        color: control.enabled ? Theme.bodyText : Theme.mutedText
        opacity: control.enabled ? 1 : 0.45
    }
}
