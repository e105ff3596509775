import QtQuick
import Quillmere.Components
import Quillmere.Panel

// A small status badge of a section header: accent text on the info fill.
Capsule {
    id: badge

    property string text
    property int weight: Font.Medium

    insetH: 5
    insetV: 1
    fill: Theme.infoFill

    Text {
        text: badge.text
        font.pointSize: Theme.points(9.5)
        font.weight: badge.weight
        color: Theme.accentText
    }
}
