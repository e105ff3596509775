import QtQuick
import Quillmere.Components

// A small spinning arc for work in progress whose end is not known.
Item {
    id: spinner

    property real size: 12
    property color color: Theme.bodyText

    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: arc
        anchors.fill: parent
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
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
    onColorChanged: arc.requestPaint()
}
