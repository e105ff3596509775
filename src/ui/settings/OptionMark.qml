import QtQuick
import Quillmere.Components

// The mark of a selectable option: a filled check (or, on the engine cards,
// a filled radio) in the accent colour when selected, an empty circle in
// the muted colour otherwise.
Icon {
    property bool selected
    property string selectedName: "checkmark.circle.fill"

    name: selected ? selectedName : "circle"
    size: 14
    color: selected ? Theme.accentText : Theme.mutedText
}
