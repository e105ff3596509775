import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// The kit's menu: its rows come from `source` each time it opens, with a
// check-mark column, separators, and the chosen row's action run in C++.
Menu {
    id: menu

    property MenuSource source
    property var rows: []

    // Builds the rows and opens the menu 4 px below `item`'s bottom-left
    // corner; an empty list opens nothing.
    function openBelow(item) {
        if (!source)
            return false;
        rows = source.open();
        if (rows.length === 0)
            return false;
        let widest = 0;
        for (let i = 0; i < count; ++i)
            widest = Math.max(widest, itemAt(i).implicitWidth);
        width = Math.max(120, widest + leftPadding + rightPadding);
        popup(item, 0, item.height + 4);
        return true;
    }

    padding: 4
    font.pixelSize: 11
    font.weight: Font.Medium

    background: Rectangle {
        color: Theme.cardFill
        border.width: 1
        border.color: Theme.cardBorder
        radius: 6
    }

    Instantiator {
        model: menu.rows
        delegate: MenuItem {
            id: row
            required property var modelData
            readonly property bool isSeparator: modelData.separator

            text: modelData.title
            enabled: !isSeparator
            implicitHeight: isSeparator ? 9 : 24
            leftPadding: 24
            rightPadding: 12
            font: menu.font

            indicator: Icon {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.isSeparator && row.modelData.checked
                name: "checkmark"
                size: 13
                color: Theme.strongText
            }
            arrow: null
            contentItem: Text {
                visible: !row.isSeparator
                text: row.text
                font: row.font
                color: Theme.strongText
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Item {
                implicitWidth: 120
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    visible: row.highlighted && !row.isSeparator
                    color: Theme.infoFill
                }
                Rectangle {
                    visible: row.isSeparator
                    anchors.verticalCenter: parent.verticalCenter
                    x: 6
                    width: parent.width - 12
                    height: 1
                    color: Theme.divider
                }
            }
            onTriggered: menu.source.choose(modelData.tag)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
