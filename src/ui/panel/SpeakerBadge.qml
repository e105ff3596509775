import QtQuick
import Quillmere.Components
import Quillmere.Panel

// Who said a line, on a small capsule: the local side ("我") in the accent
// colours, the other party in neutral ones. Nothing for a line without a
// speaker. Its baseline is its text's, so rows can align it with theirs.
Capsule {
    id: badge

    property string speaker
    readonly property bool isSelf: speaker === "我"

    visible: speaker.length > 0
    insetH: 5
    insetV: 1
    fill: isSelf ? Theme.infoFill : Theme.neutralFill
    outline: isSelf ? Theme.accentBorder : Theme.neutralBorder
    baselineOffset: insetV + label.baselineOffset

    Text {
        id: label
        text: badge.speaker
        textFormat: Text.PlainText
        font.pointSize: Theme.points(9.5)
        font.weight: Font.DemiBold
        color: badge.isSelf ? Theme.accentText : Theme.bodyText
    }
}
