import QtQuick
import Quillmere.Components
import Quillmere.Panel

// A small capsule button of the inline editor. It acts on the press, not on
// the release, so a click lands even while the field it sits beside is
// about to go away, and a click never takes the keyboard focus; Tab
// reaches it, and Space, Return or Enter press it. A fill or border
// that is (nearly) transparent counts as none; without a fill the pill shows
// a faint wash of its label's colour while the pointer is over it.
Item {
    id: pill

    property string title
    property color foreground: Theme.bodyText
    property color background: "transparent"
    property color border: "transparent"
    property bool bold: false
    property string toolTip
    // The pointer is over the pill; the pill is held down.
    readonly property bool hovered: area.containsMouse
    property bool pressed: false

    // Once per press.
    signal activated

    readonly property size measured: PillLook.size(label.implicitWidth, label.implicitHeight, bold)

    implicitWidth: measured.width
    implicitHeight: measured.height
    activeFocusOnTab: true
    // Not kept as the list's focus once left: Tab back into the transcript
    // then stops at the list, not here.
    onActiveFocusChanged: {
        if (!activeFocus)
            focus = false;
    }
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: activated()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            pill.activated();
        }
    }

    Rectangle {
        id: capsule
        anchors.fill: parent
        anchors.margins: 0.5
        radius: height / 2
        color: PillLook.fill(pill.background, pill.hovered, pill.pressed, Theme.strongText)
        border.width: PillLook.hasOutline(pill.border) ? 1 : 0
        border.color: pill.border
    }
    FocusRing {
        gap: 1.5
        cornerRadius: height / 2
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: pill.title
        textFormat: Text.PlainText
        font.pointSize: Theme.points(PillLook.fontSize)
        font.weight: pill.bold ? Font.Bold : Font.Medium
        color: pill.foreground
    }
    MouseArea {
        id: area
        objectName: "pillArea"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: {
            pill.pressed = true;
            pill.activated();
        }
        onReleased: pill.pressed = false
        onCanceled: pill.pressed = false
        onExited: pill.pressed = false

        ToolTipArea {
            text: pill.toolTip
        }
    }
}
