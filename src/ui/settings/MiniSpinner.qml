import QtQuick
import Quillmere.Components

// A small spinning arc for work in progress whose end is not known.
//
// The arc is painted once and turned a twelfth of a circle at a time, about
// thirteen times a second, and only while it can be seen: a continuous
// animation would keep the whole window redrawing as fast as it can.
Item {
    id: spinner

    property real size: 12
    property color color: Theme.bodyText

    implicitWidth: size
    implicitHeight: size

    StepClock {
        id: clock
        item: spinner
        steps: 12
        interval: 75
    }

    Canvas {
        id: arc
        anchors.fill: parent
        rotation: clock.step * 30
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.lineWidth = Math.max(1.5, spinner.size / 7);
            ctx.lineCap = "round";
            ctx.strokeStyle = spinner.color;
            ctx.beginPath();
            const r = (Math.min(width, height) - ctx.lineWidth) / 2;
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5);
            ctx.stroke();
        }
    }
    onColorChanged: arc.requestPaint()
}
