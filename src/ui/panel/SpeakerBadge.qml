import QtQuick
import Quillmere.Components
import Quillmere.Panel

// Who said a line, on a small capsule: the local side in the accent colours,
// the other party (and any other speaker) in neutral ones, each named by the
// line's own text. Nothing for a line without a speaker. Its baseline is its
// text's, so rows can align it with theirs.
Capsule {
    id: badge

    property string speaker
    property int kind: Speaker.None
    readonly property bool isSelf: kind === Speaker.Self

    visible: speaker.length > 0
    insetH: 5
    insetV: 1
    fill: isSelf ? Theme.infoFill : Theme.neutralFill
    outline: isSelf ? Theme.accentBorder : Theme.neutralBorder
    baselineOffset: insetV + label.baselineOffset

    Text {
        id: label
        objectName: "speakerText"
        text: badge.speaker
        textFormat: Text.PlainText
        font.pointSize: Theme.points(9.5)
        font.weight: Font.Bold
        color: badge.isSelf ? Theme.accentText : Theme.bodyText
    }
}
