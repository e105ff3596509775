import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// A banner drawn as a rounded card inside the panel: extra space above, a
// margin of 10 at either side and `bottomMargin` below; the content, laid
// out in a column that fills the card's width, sits inside an inset of
// `inset` on all sides.
Item {
    id: card

    default property alias content: body.data
    property real topSpace: 8
    property real bottomMargin: 6
    property real inset: 10
    property color fill: Theme.infoFill
    property color outline: Theme.accentBorder

    implicitHeight: topSpace + body.implicitHeight + 2 * inset + bottomMargin

    Rectangle {
        id: frame
        x: 10
        y: card.topSpace
        width: card.width - 20
        height: body.implicitHeight + 2 * card.inset
        radius: 8
        color: card.fill
        border.width: 1
        border.color: card.outline

        ColumnLayout {
            id: body
            x: card.inset
            y: card.inset
            width: frame.width - 2 * card.inset
            spacing: 0
        }
    }
}
