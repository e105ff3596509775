import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components

// One sidebar row: the tab's icon, name and subtitle, and its live mark (the
// AI row's readiness dot, the domain row's term count). Tab reaches it;
// Space, Return or Enter choose it. A tab button, so that a screen reader
// meets a page tab: Qt 6.4 takes a control's role from its type, whatever
// its QML says. The sidebar chooses; a click never checks it by itself.
TabButton {
    id: row

    required property int tab
    required property string name
    required property string subtitle
    required property string iconName
    required property bool selected
    required property bool aiReady
    required property string termCountText

    text: name
    checkable: false
    autoExclusive: false
    checked: selected
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 9
    bottomPadding: 9
    Accessible.name: name
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        cornerRadius: 8
    }

    background: Rectangle {
        radius: 8
        color: row.selected ? Theme.infoFill : "transparent"
        border.width: row.selected ? 1.2 : 0
        border.color: row.selected ? Theme.accentBorder : "transparent"
    }

    contentItem: RowLayout {
        id: content
        spacing: 10

        Icon {
            name: row.iconName
            size: 14
            color: row.selected ? Theme.accentText : Theme.bodyText
            Layout.preferredWidth: 20
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            RowLayout {
                spacing: 5
                Layout.fillWidth: true

                Text {
                    Accessible.name: text
                    text: row.name
                    font.pointSize: Theme.points(12)
                    font.weight: row.selected ? Font.Bold : Font.Normal
                    color: Theme.strongText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Rectangle {
                    objectName: "readinessDot"
                    visible: row.tab === StateEnums.AI
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: row.aiReady ? Theme.success : Theme.warning
                }
                Rectangle {
                    objectName: "termCount"
                    visible: row.tab === StateEnums.Domain && row.termCountText.length > 0
                    implicitWidth: countText.implicitWidth + 12
                    implicitHeight: countText.implicitHeight + 2
                    radius: height / 2
                    color: Theme.neutralFill
                    border.width: 1
                    border.color: Theme.neutralBorder

                    Text {
                        id: countText
                        Accessible.name: text
                        anchors.centerIn: parent
                        text: row.termCountText
                        font.pointSize: Theme.points(10.5)
                        font.weight: Font.Bold
                        color: Theme.strongText
                    }
                }
            }
            // Two lines at most: the sidebar is too narrow for some subtitles
            // in one line of CJK text, and a cut-off subtitle hides its point.
            Text {
                Accessible.name: text
                text: row.subtitle
                font.pointSize: Theme.points(10)
                color: row.selected ? Theme.bodyText : Theme.mutedText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
