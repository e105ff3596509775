import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmere.Components

// The sheet of open-source licences over the settings window: the text
// verbatim and selectable, scrolling under a header that stays; "完成" is its
// only control. The notices come with their own line breaks and indents, so
// lines are never re-wrapped: a line wider than the box scrolls sideways.
Popup {
    id: sheet

    property string text

    objectName: "licencesSheet"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 480
    height: 340
    modal: true
    focus: true
    padding: 16
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: Theme.windowBackground
        radius: 10
        border.width: 1
        border.color: Theme.cardBorder
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "第三方开源软件许可声明"
                font.pointSize: Theme.points(14)
                font.weight: Font.Bold
                color: Theme.strongText
                Layout.fillWidth: true
            }
            SecondaryButton {
                objectName: "licencesDone"
                compact: true
                text: "完成"
                onClicked: sheet.close()
            }
        }

        Rectangle {
            radius: 8
            color: Theme.fieldFill
            border.width: 1
            border.color: Theme.cardBorder
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                id: scroller
                objectName: "licenceScroller"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                contentWidth: licenceText.width
                contentHeight: licenceText.height
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                ScrollBar.horizontal.policy: licenceText.implicitWidth > scroller.availableWidth ? ScrollBar.AlwaysOn
                                                                                                   : ScrollBar.AlwaysOff

                TextEdit {
                    id: licenceText
                    objectName: "licenceText"
                    padding: 10
                    // Scrolled to an end, the last line and the ends of the widest
                    // lines stay clear of the bars drawn over the text.
                    rightPadding: 10 + scroller.ScrollBar.vertical.width
                    bottomPadding: 10 + (scroller.ScrollBar.horizontal.visible ? scroller.ScrollBar.horizontal.height : 0)
                    text: sheet.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.NoWrap
                    font.family: "monospace"
                    font.pointSize: Theme.points(11)
                    color: Theme.bodyText
                    selectionColor: Theme.infoFill
                    selectedTextColor: Theme.strongText

                    // The widest line sets the width, and the text edit recomputes its
                    // implicit width from the width it is given: evaluated once the
                    // current change has settled, the two agree instead of looping.
                    Binding on width {
                        value: Math.max(scroller.availableWidth, licenceText.implicitWidth)
                        delayed: true
                    }
                }
            }
        }
    }

    // Every opening starts from the first line.
    onAboutToShow: {
        scroller.ScrollBar.vertical.position = 0;
        scroller.ScrollBar.horizontal.position = 0;
    }
}
