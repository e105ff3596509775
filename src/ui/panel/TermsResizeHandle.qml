import QtQuick
import Quillmere.Components
import Quillmere.Panel

// The strip between the transcript and the term list. Dragging it reports
// each vertical move of the pointer in pixels, positive upwards; the panel
// applies and clamps it. The pointer is measured on the screen, not in the
// strip, which itself moves as the term list grows. From the keyboard, Up
// and Down move it a step.
Item {
    id: handle

    signal dragged(real delta)

    readonly property real keyStep: 12

    implicitHeight: 11
    activeFocusOnTab: true
    // A handle the keys move: a splitter, not a separator one passes over.
    Accessible.role: Accessible.Splitter
    Accessible.name: "术语解释区高度"
    Keys.onUpPressed: dragged(keyStep)
    Keys.onDownPressed: dragged(-keyStep)

    FocusRing {
        gap: -1
    }

    Rectangle {
        anchors.centerIn: parent
        width: 36
        height: 3
        radius: 1.5
        color: Theme.mutedText
        opacity: 0.55
    }

    MouseArea {
        id: area
        property real lastY: 0

        anchors.fill: parent
        cursorShape: Qt.SizeVerCursor
        preventStealing: true
        onPressed: mouse => lastY = mapToGlobal(mouse.x, mouse.y).y
        onPositionChanged: mouse => {
            const y = mapToGlobal(mouse.x, mouse.y).y;
            const delta = lastY - y;
            lastY = y;
            if (delta !== 0)
                handle.dragged(delta);
        }
    }

    ToolTipArea {
        text: "上下拖动调整术语解释区高度"
    }
}
