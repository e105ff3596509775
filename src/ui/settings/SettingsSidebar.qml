import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The sidebar: the brand header, the four tab rows and the workflow card at
// the bottom. Taller than the window (a larger desktop font), it scrolls,
// with its bar showing, and keeps the keyboard's focus in sight: the card
// then follows the rows instead of being cut by the window's edge.
Rectangle {
    id: sidebar

    required property SettingsFrame frame
    required property int activeTab
    required property bool aiReady

    objectName: "sidebar"
    color: Theme.barBackground

    function stepTab(from, step) {
        const next = rows.itemAt(KeyboardRules.steppedIndex(from, rows.count, step, -1, -1));
        if (next && next.index !== from) {
            next.forceActiveFocus(Qt.TabFocusReason);
            next.clicked();
        }
    }

    Flickable {
        id: scroll
        objectName: "sidebarScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        interactive: column.implicitHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            visible: scroll.interactive
            Accessible.name: "设置分类"
        }
        FocusScroll {
            flickable: scroll
        }
    }

    ColumnLayout {
        id: column
        // Inside the view above; written here so that it reads in order.
        parent: scroll.contentItem
        x: 10
        width: scroll.width - 20
        height: scroll.contentHeight
        spacing: 7

        RowLayout {
            spacing: 9
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 16
            Layout.bottomMargin: 10

            BrandIcon {
                size: 26
                showActiveDot: true
            }
            ColumnLayout {
                spacing: 1
                Text {
                    Accessible.name: text
                    text: "Quillmere"
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Bold
                    color: Theme.strongText
                }
                Text {
                    Accessible.name: text
                    text: "设置与工作台"
                    font.pointSize: Theme.points(10.5)
                    color: Theme.bodyText
                }
            }
        }

        // Up and Down go from row to row and choose the tab they reach.
        Repeater {
            id: rows
            model: sidebar.frame.tabs
            delegate: SettingsTabRow {
                id: tabRow
                required property int index
                required property var modelData
                objectName: "tabRow" + modelData.tab
                tab: modelData.tab
                name: modelData.name
                subtitle: modelData.subtitle
                iconName: modelData.icon
                selected: modelData.tab === sidebar.activeTab
                aiReady: sidebar.aiReady
                termCountText: sidebar.frame.termCountText
                Layout.fillWidth: true
                onClicked: sidebar.frame.selectTab(modelData.tab)
                Keys.onUpPressed: sidebar.stepTab(index, -1)
                Keys.onDownPressed: sidebar.stepTab(index, 1)
            }
        }

        Item {
            Layout.fillHeight: true
        }

        WorkflowCard {
            objectName: "workflowCard"
            Layout.fillWidth: true
            Layout.bottomMargin: 14
        }
    }
}
