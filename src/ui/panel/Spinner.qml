import QtQuick
import Quillmere.Components
import Quillmere.Panel

// A small indeterminate spinner in the ink of the text beside it, so it
// shows on dark and light surfaces alike: ten outlined dots round a circle
// that fill one after another and then empty in the same order, a step every
// tenth of a second.
//
// The clock steps only while the spinner can be seen, and a step repaints
// just the dots' square, so a spinner left showing costs next to nothing
// even under software rendering.
Item {
    id: spinner

    property real size: 14
    property color ink: Theme.bodyText
    readonly property bool running: clock.running

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Indicator

    StepClock {
        id: clock
        item: spinner
        steps: 20
        interval: 100
    }

    Item {
        id: ring

        readonly property real side: Math.min(spinner.width, spinner.height)
        readonly property int dotRadius: Math.max(1, Math.floor(side / 12))
        readonly property real reach: side / 2 - dotRadius

        anchors.centerIn: parent
        width: side
        height: side

        Repeater {
            model: 10

            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 5
                // Filling: dots 0…step; emptying: the ones past step − 10.
                readonly property bool filled: clock.step < 10 ? index <= clock.step : index > clock.step - 10

                x: ring.side / 2 - ring.dotRadius + ring.reach * Math.sin(angle)
                y: ring.side / 2 - ring.dotRadius - ring.reach * Math.cos(angle)
                width: 2 * ring.dotRadius
                height: width
                radius: ring.dotRadius
                antialiasing: true
                color: filled ? spinner.ink : "transparent"
                border.width: 1
                border.color: spinner.ink
            }
        }
    }
}
