import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The pickers' shared look: a symbol, the title (one line, cut at the end
// when the row is short of room) and, optionally, a chevron, on a capsule
// that turns blue while highlighted.
Rectangle {
    id: pill

    property string iconName
    property string title
    property bool highlighted: false
    property bool chevron: true
    readonly property alias titleFont: titleText.font
    // The widest the title may grow before it is cut.
    property real maximumTitleWidth: 150
    // The pill's width for a title `titleWidth` wide.
    function widthFor(titleWidth) {
        const chrome = 16 + leading.implicitWidth + row.spacing + (chevron ? row.spacing + trailing.implicitWidth : 0);
        return chrome + Math.min(Math.ceil(titleWidth), maximumTitleWidth);
    }

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 7
    radius: height / 2
    color: highlighted ? Theme.infoFill : Theme.cardFill
    border.width: 1
    border.color: highlighted ? Theme.accentBorder : Theme.neutralBorder

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 4

        Icon {
            id: leading
            name: pill.iconName
            size: 10
            font.weight: Font.Bold
            color: pill.highlighted ? Theme.accentText : Theme.bodyText
        }
        Text {
            id: titleText
            objectName: "pillTitle"
            text: pill.title
            textFormat: Text.PlainText
            font.pointSize: Theme.points(11)
            font.weight: Font.Medium
            color: Theme.strongText
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            // Whole pixels, as the layout hands them out.
            Layout.preferredWidth: Math.min(Math.ceil(implicitWidth), pill.maximumTitleWidth)
            Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), pill.maximumTitleWidth)
        }
        Icon {
            id: trailing
            visible: pill.chevron
            name: "chevron.down"
            size: 8
            font.weight: Font.Bold
            color: Theme.mutedText
        }
    }
}
