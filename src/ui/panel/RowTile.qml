import QtQuick
import Quillmere.Components
import Quillmere.Panel

// One of the small tiles at a hovered row's right edge (revert, edit). It
// takes no pointer input: the row's own pointer area decides which zone the
// pointer is in, and the tile only lights up while that is its zone.
Rectangle {
    id: tile

    property string iconName
    property color ink: Theme.bodyText
    property bool highlighted: false

    implicitWidth: 20
    implicitHeight: 18
    radius: 4.5
    color: highlighted ? Theme.infoFill : Theme.cardFill
    border.width: 1
    border.color: highlighted ? Theme.accentBorder : Theme.neutralBorder
    baselineOffset: glyph.y + glyph.baselineOffset

    Icon {
        id: glyph
        anchors.centerIn: parent
        name: tile.iconName
        size: 9.5
        font.weight: Font.Bold
        color: tile.ink
    }
}
