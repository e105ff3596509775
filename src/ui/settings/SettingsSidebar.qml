import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The sidebar: the brand header, the four tab rows and the workflow card at
// the bottom.
Rectangle {
    id: sidebar

    required property SettingsFrame frame
    required property int activeTab
    required property bool aiReady

    objectName: "sidebar"
    color: Theme.barBackground

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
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
                    text: "Quillmere"
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Bold
                    color: Theme.strongText
                }
                Text {
                    text: "设置与工作台"
                    font.pointSize: Theme.points(10.5)
                    color: Theme.bodyText
                }
            }
        }

        Repeater {
            model: sidebar.frame.tabs
            delegate: SettingsTabRow {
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
            }
        }

        Item {
            Layout.fillHeight: true
        }

        WorkflowCard {
            Layout.fillWidth: true
            Layout.bottomMargin: 14
        }
    }
}
