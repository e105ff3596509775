import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// One of the domain tab's three sections: a header that opens and closes it,
// with its summary in a capsule, and the body while it is open.
Rectangle {
    id: section

    property bool open
    property string iconName
    property string title
    property string summary
    property bool highlighted
    property real bodySpacing: 8
    default property alias body: bodyColumn.data
    signal toggled

    implicitHeight: column.implicitHeight
    radius: 10
    color: Theme.cardFill
    border.width: 1
    border.color: Theme.cardBorder

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        // The header opens and closes the section, from a click or from
        // Space, Return or Enter once Tab has reached it.
        PlainButton {
            objectName: "sectionHeader"
            text: section.title
            focusRadius: section.radius
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            Accessible.role: Accessible.Button
            // Open or closed, as a reader hears it; the press only asks.
            checkable: true
            checked: section.open
            onToggled: checked = Qt.binding(() => section.open)
            Layout.fillWidth: true
            onClicked: section.toggled()

            contentItem: RowLayout {
                id: header
                spacing: 8

                Icon {
                    name: "chevron.right"
                    size: 10.5
                    color: Theme.bodyText
                    rotation: section.open ? 90 : 0
                    Layout.preferredWidth: 12
                    Behavior on rotation {
                        NumberAnimation {
                            duration: 160
                            easing.type: Easing.InOutQuad
                        }
                    }
                }
                Icon {
                    name: section.iconName
                    size: 12
                    color: Theme.accentText
                }
                Text {
                    Accessible.name: text
                    text: section.title
                    font.pointSize: Theme.points(12.5)
                    font.weight: Font.Bold
                    color: Theme.strongText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                Rectangle {
                    objectName: "sectionSummary"
                    implicitWidth: summaryText.implicitWidth + 16
                    implicitHeight: summaryText.implicitHeight + 5
                    Layout.maximumWidth: section.width * 0.45
                    radius: height / 2
                    color: section.highlighted ? Theme.infoFill : Theme.neutralFill
                    border.width: 1
                    border.color: section.highlighted ? Theme.accentBorder : Theme.neutralBorder

                    Text {
                        id: summaryText
                        Accessible.name: text
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 16)
                        text: section.summary
                        font.pointSize: Theme.points(10.5)
                        font.weight: Font.Medium
                        color: section.highlighted ? Theme.accentText : Theme.mutedText
                        elide: Text.ElideRight
                    }
                }
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
        Rectangle {
            visible: section.open
            color: Theme.divider
            implicitHeight: 1
            Layout.fillWidth: true
        }
        ColumnLayout {
            id: bodyColumn
            visible: section.open
            spacing: section.bodySpacing
            Layout.fillWidth: true
            Layout.margins: 12
        }
    }
}
