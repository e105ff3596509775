import QtQuick
import Quillmere.Components

// A thin progress bar: `value` is the fraction done, from 0 to 1.
Rectangle {
    id: bar

    property real value

    implicitHeight: 5
    implicitWidth: 120
    radius: height / 2
    color: Theme.neutralFill
    border.width: 1
    border.color: Theme.neutralBorder
    Accessible.role: Accessible.ProgressBar

    Rectangle {
        objectName: "barFill"
        height: parent.height
        width: Math.max(height, parent.width * Math.min(1, Math.max(0, bar.value)))
        radius: parent.radius
        color: Theme.primaryTint
    }
}
