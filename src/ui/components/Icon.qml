import QtQuick
import Quillmere.Components

// One icon of the table, tinted by `color`; `size` is its height in pixels.
Text {
    property string name
    property real size: 12

    text: Icons.glyph(name)
    font.family: Icons.family
    font.pointSize: Theme.iconPoints(size)
    color: Theme.bodyText
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    Accessible.ignored: true
}
