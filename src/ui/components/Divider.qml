import QtQuick
import Quillmere.Components

// A one-pixel line in the divider colour; it takes the width or height its
// layout gives it.
Rectangle {
    implicitWidth: 1
    implicitHeight: 1
    color: Theme.divider
}
