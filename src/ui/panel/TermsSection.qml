import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The term pane under the transcript: a header that folds it, and while
// unfolded a body of exactly `bodyHeight` holding the term cards, which
// follows the newest card while the user is at the bottom. The cards here
// are plain stand-ins for the term cards themselves.
//
// From the panel it reads and writes `termsExpanded` and `termsFollow`, and
// reads `termsHeight` (a change re-follows) and `controller`.
ColumnLayout {
    id: section

    required property AppState state
    required property Item panel
    // min(termsHeight, the split's cap), given by the split.
    required property real bodyHeight
    readonly property alias list: list

    spacing: 4

    PlainButton {
        objectName: "termsToggle"
        Layout.fillWidth: true
        onClicked: section.panel.termsExpanded = !section.panel.termsExpanded
        contentItem: RowLayout {
            spacing: 4

            Icon {
                name: "chevron.right"
                size: TextStyle.caption2
                font.weight: Font.Bold
                color: Theme.bodyText
                rotation: section.panel.termsExpanded ? 90 : 0
            }
            Text {
                text: "专业术语解释"
                font.pixelSize: TextStyle.caption
                font.weight: Font.Bold
                color: Theme.bodyText
            }
            Item {
                Layout.fillWidth: true
            }
        }
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
    }

    FollowList {
        id: list
        objectName: "termsList"
        visible: section.panel.termsExpanded
        Layout.fillWidth: true
        Layout.preferredHeight: section.bodyHeight
        model: section.state.termsModel
        spacing: 7
        following: section.panel.termsFollow
        onBottomReported: atBottom => section.panel.termsFollow = atBottom
        onCountChanged: followToBottom()

        delegate: Item {
            id: card
            required property string term
            required property string explanation
            width: ListView.view.width
            implicitHeight: frame.height
            Rectangle {
                id: frame
                x: 10
                width: parent.width - 20
                height: body.implicitHeight + 16
                radius: 7
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.cardBorder
                Column {
                    id: body
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 2.5
                    Text {
                        text: card.term
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: Theme.strongText
                    }
                    Text {
                        width: parent.width
                        text: card.explanation
                        textFormat: Text.PlainText
                        font.pixelSize: TextStyle.caption
                        color: Theme.bodyText
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        footer: Item {
            width: 1
            height: 6
        }

        Connections {
            target: section.panel
            function onTermsHeightChanged() {
                list.followToBottom();
            }
        }
    }
}
