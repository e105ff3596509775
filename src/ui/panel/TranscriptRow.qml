import QtQuick
import Quillmere.Components
import Quillmere.Panel

// One finished line as read: its time, speaker, text and status badge, and
// while the pointer is over it the revert and edit tiles at the right edge.
// The drawn parts take no pointer input; one pointer area over the whole
// row finds the zone from the row's size, reports it to the panel's hover
// coordinator, and passes presses and the context menu on.
//
// Everything is placed by hand rather than by a layout: thousands of rows
// pass through a scrolling list, and a wrapped text's height is known in the
// same pass that places it.
Item {
    id: row

    required property string lineId
    required property string lineText
    required property string speaker
    required property int speakerKind
    required property string timeText
    required property bool pendingCorrection
    required property bool userEdited
    // Stands for speech that could not be recognised: set apart from speech.
    property bool unrecognized: false
    required property TranscriptHoverCoordinator coordinator
    // The text's line height as a factor of its font's own.
    property real lineHeightFactor: 1

    // A press at (x, y), `clicks` 2 for the second press of a double click.
    signal pressedAt(real x, real y, int clicks)
    signal menuRequested(real x, real y)

    readonly property bool canEdit: TranscriptRowRules.canEdit(pendingCorrection, unrecognized)
    readonly property bool showsRevert: TranscriptRowRules.showsRevert(pendingCorrection, userEdited)
    readonly property int zone: coordinator && coordinator.activeLineID === lineId ? coordinator.activeZone
                                                                                    : TranscriptHoverCoordinator.None
    readonly property alias editTile: editTile
    readonly property alias revertTile: revertTile

    readonly property real padH: 4
    readonly property real padV: 2
    readonly property real spacing: 5
    // Every part sits on the first line's baseline.
    readonly property real firstBaseline: padV + Math.max(time.baselineOffset, badge.visible ? badge.baselineOffset : 0,
                                                     body.baselineOffset, status.visible ? status.baselineOffset : 0,
                                                     tiles.visible ? tiles.baselineOffset : 0)
    readonly property real textLeft: time.x + time.width + spacing + (badge.visible ? badge.width + spacing : 0)
    readonly property real trailing: (status.visible ? spacing + status.width : 0) + spacing + 4
                                     + (tiles.visible ? spacing + tiles.width : 0)

    implicitHeight: Math.max(time.y + time.height, body.y + body.height, tiles.visible ? tiles.y + tiles.height : 0,
                             status.visible ? status.y + status.height : 0,
                             cutNote.visible ? cutNote.y + cutNote.height : 0) + padV

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Theme.neutralFill
        opacity: 0.55
        visible: TranscriptRowRules.tinted(row.zone, row.pendingCorrection)
    }

    Text {
        id: time
        x: row.padH
        y: row.firstBaseline - baselineOffset
        text: row.timeText
        font.family: "monospace"
        font.pointSize: Theme.points(10)
        color: Theme.mutedText
    }
    SpeakerBadge {
        id: badge
        objectName: "speakerBadge"
        x: time.x + time.width + row.spacing
        y: row.firstBaseline - baselineOffset
        speaker: row.speaker
        kind: row.speakerKind
    }
    Text {
        id: body
        objectName: "lineText"
        x: row.textLeft
        y: row.firstBaseline - baselineOffset
        // All the room there is; the badge goes after the widest line, so
        // the width never follows the text (which re-wraps it in a loop).
        width: Math.max(0, row.width - row.padH - x - row.trailing)
        // Only the start of a very long line is laid out; the line itself,
        // its copy and its export stay whole.
        text: TranscriptRowRules.shownText(row.lineText)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Theme.points(TextStyle.caption)
        font.italic: row.pendingCorrection || row.unrecognized
        color: row.unrecognized ? Theme.mutedText : row.pendingCorrection ? Theme.bodyText : Theme.strongText
        lineHeight: row.lineHeightFactor
    }
    Text {
        id: cutNote
        objectName: "cutNote"
        text: TranscriptRowRules.cutNote(row.lineText)
        visible: text.length > 0
        x: body.x
        y: body.y + body.height + 2
        width: body.width
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Theme.points(9)
        color: Theme.mutedText
    }
    Capsule {
        id: status
        objectName: "statusBadge"
        readonly property string text: TranscriptRowRules.statusBadge(row.pendingCorrection, row.userEdited)
        visible: text.length > 0
        x: body.x + Math.min(Math.ceil(body.contentWidth), body.width) + row.spacing
        y: row.firstBaseline - baselineOffset
        insetH: 4.5
        insetV: 0.5
        fill: row.pendingCorrection ? Theme.neutralFill : Theme.infoFill
        baselineOffset: insetV + statusLabel.baselineOffset

        Text {
            id: statusLabel
            text: status.text
            font.pointSize: Theme.points(9)
            font.weight: row.pendingCorrection ? Font.Medium : Font.Bold
            color: row.pendingCorrection ? Theme.mutedText : Theme.accentText
        }
    }
    // Hidden tiles keep their room, so the text does not reflow under the
    // pointer.
    Row {
        id: tiles
        visible: row.canEdit
        opacity: row.zone !== TranscriptHoverCoordinator.None ? 1 : 0
        x: row.width - row.padH - width
        y: row.firstBaseline - baselineOffset
        spacing: 2
        baselineOffset: editTile.baselineOffset

        RowTile {
            id: revertTile
            objectName: "revertTile"
            visible: row.showsRevert
            iconName: "arrow.uturn.backward"
            ink: Theme.bodyText
            highlighted: row.zone === TranscriptHoverCoordinator.RevertButton
        }
        RowTile {
            id: editTile
            objectName: "editTile"
            iconName: "pencil"
            ink: Theme.accentText
            highlighted: row.zone === TranscriptHoverCoordinator.EditButton
        }
    }

    MouseArea {
        id: pointer
        objectName: "rowPointer"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton

        function track(mouse) {
            row.coordinator.track(row.lineId, mouse.x, mouse.y, width, height, row.canEdit, row.userEdited);
        }

        onEntered: row.coordinator.track(row.lineId, mouseX, mouseY, width, height, row.canEdit, row.userEdited)
        onPositionChanged: mouse => track(mouse)
        onExited: row.coordinator.clear(row.lineId)
        onPressed: mouse => {
            if (mouse.button === Qt.RightButton)
                row.menuRequested(mouse.x, mouse.y);
            else
                row.pressedAt(mouse.x, mouse.y, 1);
        }
        onDoubleClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                row.pressedAt(mouse.x, mouse.y, 2);
        }
    }

    // A row that leaves the list (scrolled away, trimmed, deleted) leaves
    // no hover behind.
    Component.onDestruction: {
        if (coordinator)
            coordinator.clear(lineId);
    }
}
