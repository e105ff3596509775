import QtQuick
import Quillmere.Components

// A small turning arrow for work in progress, drawn in the colour it is given
// so that it shows on both appearances.
Icon {
    id: spinner

    property bool running: visible

    name: "arrow.clockwise"
    size: 11
    color: Theme.mutedText

    RotationAnimator on rotation {
        running: spinner.running
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
    }
}
