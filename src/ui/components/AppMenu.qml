import QtQuick
import QtQuick.Controls.Basic
import Quillmere.Components

// The kit's menu: its rows come from `source` each time it opens, with a
// check-mark column, separators, and the chosen row's action run in C++.
Menu {
    // Not `menu`: inside a row that name is the row's own property, which
    // is null once the row has been taken out of the menu.
    id: appMenu

    property MenuSource source
    property var rows: []

    // Builds the rows and opens the menu 4 px below `item`'s bottom-left
    // corner; an empty list opens nothing.
    function openBelow(item) {
        return openAt(item, 0, item.height + 4);
    }

    // The same with the menu's top-left corner at (x, y) in `item`, as a
    // context menu opens at the pointer.
    function openAt(item, x, y) {
        if (!source)
            return false;
        rows = source.open();
        if (rows.length === 0)
            return false;
        let widest = 0;
        for (let i = 0; i < count; ++i)
            widest = Math.max(widest, itemAt(i).implicitWidth);
        width = Math.max(120, widest + leftPadding + rightPadding);
        popup(item, x, y);
        return true;
    }

    padding: 4
    font.pointSize: Theme.points(11)
    font.weight: Font.Medium

    background: Rectangle {
        color: Theme.cardFill
        border.width: 1
        border.color: Theme.cardBorder
        radius: 6
    }

    Instantiator {
        model: appMenu.rows
        delegate: MenuItem {
            id: row
            required property var modelData
            readonly property bool isSeparator: modelData.separator
            // What goes into the menu in its place: a separator's own item.
            property Item stands: null

            text: modelData.title
            // A choice or a setting says whether it is checked, as its mark
            // shows.
            checkable: modelData.checkable
            checked: modelData.checked
            // A separator is a line between rows, to the keys and to a
            // screen reader alike: nothing to reach or press.
            enabled: modelData.enabled && !isSeparator
            focusPolicy: isSeparator ? Qt.NoFocus : Qt.StrongFocus
            implicitHeight: isSeparator ? 9 : 24
            leftPadding: 24
            rightPadding: 12
            font: appMenu.font

            indicator: Icon {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.isSeparator && (row.modelData.checked || row.modelData.icon.length > 0)
                name: row.modelData.checked ? "checkmark" : row.modelData.icon
                size: 13
                color: row.contentItem.color
            }
            arrow: null
            contentItem: Text {
                visible: !row.isSeparator
                text: row.text
                font: row.font
                color: !row.enabled ? Theme.mutedText : row.modelData.destructive ? Theme.errorText : Theme.strongText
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
            onTriggered: appMenu.source.choose(modelData.tag)
        }
        // A separator row goes in as a separator of its own: Qt 6.4 takes a
        // control's accessible role from its type, and a menu item would read
        // as an unnamed row.
        onObjectAdded: (index, object) => {
            if (object.isSeparator)
                object.stands = separator.createObject(null);
            appMenu.insertItem(index, object.stands || object);
        }
        onObjectRemoved: (index, object) => {
            const item = object.stands || object;
            appMenu.removeItem(item);
            if (object.stands)
                object.stands.destroy();
        }
    }
    Component {
        id: separator
        MenuSeparator {
            readonly property bool isSeparator: true
            enabled: false
            padding: 0
            topPadding: 4
            bottomPadding: 4
            leftPadding: 6
            rightPadding: 6
            focusPolicy: Qt.NoFocus
            contentItem: Rectangle {
                implicitWidth: 108
                implicitHeight: 1
                color: Theme.divider
            }
        }
    }
}
