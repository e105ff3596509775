import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// The shared tool tip: put one inside any item; it fills it and shows `text`
// after the kit's short delay while the pointer rests there.
Item {
    id: area
    property string text

    anchors.fill: parent

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && area.text.length > 0
    ToolTip.delay: Theme.toolTipDelay
    ToolTip.text: area.text
}
