import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The term pane under the transcript: a header that folds it and counts the
// cards, with a way to the term list settings while it is unfolded, and
// while unfolded a body of exactly `bodyHeight`: the term cards, which
// follow the newest card while the user is at the bottom, or before any
// card a hint.
//
// From the panel it reads and writes `termsExpanded` and `termsFollow`, and
// reads `termsHeight` (a change re-follows) and `controller`.
ColumnLayout {
    id: section

    required property LiveSession session
    required property DomainSettings domain
    required property Item panel
    // min(termsHeight, the split's cap), given by the split.
    required property real bodyHeight
    // While true the body is not drawn, and leaves its room to the transcript;
    // the header then shows it folded, and a click asks to keep it open.
    property bool givingWay: false
    signal keepOpenRequested()
    // What the header shows: folded for the banners reads as closed.
    readonly property bool shownOpen: panel.termsExpanded && !givingWay
    readonly property alias list: list
    // The newest card's height (0 before any): a body lower than it would
    // show that card cut in two.
    property real newestCardHeight: 0
    function measureNewestCard() {
        const newest = list.itemAtIndex(section.session.termsModel.count - 1);
        newestCardHeight = newest ? newest.height : 0;
    }
    // What the header takes, with the space above the body while it shows.
    readonly property real headerHeight: header.implicitHeight + (panel.termsExpanded ? spacing : 0)

    spacing: 4

    RowLayout {
        id: header
        spacing: 6
        Layout.fillWidth: true

        PlainButton {
            objectName: "termsToggle"
            text: "专业术语解释"
            // Open or closed, as a reader hears it; the press only asks.
            checkable: true
            checked: section.shownOpen
            onToggled: checked = Qt.binding(() => section.shownOpen)
            Layout.fillWidth: true
            onClicked: {
                if (section.givingWay)
                    section.keepOpenRequested();
                else
                    section.panel.termsExpanded = !section.panel.termsExpanded;
            }
            contentItem: RowLayout {
                spacing: 4

                Icon {
                    name: "chevron.right"
                    size: TextStyle.caption2
                    font.weight: Font.Bold
                    color: Theme.bodyText
                    rotation: section.shownOpen ? 90 : 0
                    Behavior on rotation {
                        NumberAnimation {
                            duration: 150
                            easing.type: Easing.InOutQuad
                        }
                    }
                }
                Text {
                    Accessible.name: text
                    text: "专业术语解释"
                    font.pointSize: Theme.points(TextStyle.caption)
                    font.weight: Font.Bold
                    color: Theme.bodyText
                }
                Capsule {
                    objectName: "termsCount"
                    visible: section.session.termsModel.count > 0
                    insetH: 5
                    insetV: 0.5
                    fill: Theme.neutralFill
                    outline: Theme.neutralBorder

                    Text {
                        Accessible.name: text
                        text: section.session.termsModel.count
                        font.pointSize: Theme.points(9.5)
                        font.weight: Font.Bold
                        color: Theme.strongText
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            leftPadding: 12
            rightPadding: section.panel.termsExpanded ? 0 : 12
            topPadding: 6
            bottomPadding: 6
        }
        PlainButton {
            objectName: "manageTerms"
            text: "管理词库"
            visible: section.panel.termsExpanded
            toolTip: "打开领域场景与自定义词库"
            onClicked: section.panel.controller.toolbar.openDomainSettings()
            Layout.rightMargin: 12
            contentItem: Text {
                text: "管理词库"
                font.pointSize: Theme.points(TextStyle.caption2)
                font.weight: Font.Bold
                color: Theme.accentText
            }
        }
    }

    // The body: the cards, or before any card the hint. Folding and
    // unfolding slide it shut and open (ease in and out, 0.15 s); the cards
    // keep their full height meanwhile and are cut by the body's edge, so
    // the list neither re-lays out nor loses its place.
    Item {
        id: body
        objectName: "termsBody"
        property real openness: section.panel.termsExpanded ? 1 : 0
        Behavior on openness {
            NumberAnimation {
                duration: 150
                easing.type: Easing.InOutQuad
            }
        }
        clip: true
        visible: openness > 0 && !section.givingWay
        Layout.fillWidth: true
        Layout.preferredHeight: Math.round(section.bodyHeight * openness)

        FollowList {
            id: list
            objectName: "termsList"
            Accessible.name: "术语解释卡片"
            width: parent.width
            height: section.bodyHeight
            // The model's count: the list's own is updated only while it shows.
            visible: section.session.termsModel.count > 0
            model: section.session.termsModel
            spacing: 7
            following: section.panel.termsFollow
            endsOnWholeRows: true
            onBottomReported: atBottom => section.panel.termsFollow = atBottom
            // From the keyboard: Return adds the card the arrows reached to
            // the term list, as its "+ 词库" button does.
            onRowActivated: index => {
                const entry = itemAtIndex(index);
                if (entry && !entry.inUserTerms)
                    section.domain.addTerm(entry.term);
            }

            delegate: Item {
                id: entry
                required property int index
                required property string term
                required property string expansion
                required property string explanation
                width: ListView.view.width
                height: Math.ceil(card.implicitHeight)
                readonly property bool inUserTerms: card.inUserTerms
                // One row of the list to a screen reader, read whole.
                Accessible.role: Accessible.ListItem
                Accessible.name: TermCardRules.spokenCard(term, expansion, explanation)
                onHeightChanged: section.measureNewestCard()

                TermCard {
                    id: card
                    x: 10
                    width: parent.width - 20
                    term: entry.term
                    expansion: entry.expansion
                    explanation: entry.explanation
                    domain: section.domain
                }
                FocusRing {
                    target: card
                    gap: 0
                    cornerRadius: card.radius
                    shown: list.showsKeyRow(entry.index)
                }
            }
            footer: Item {
                width: 1
                height: 6
            }

            // The model's count: at the card cap a new card and the oldest
            // going leave the list's own count as it was.
            Connections {
                target: section.session.termsModel
                function onCountChanged() {
                    list.followToBottom();
                    Qt.callLater(section.measureNewestCard);
                }
            }
            Connections {
                target: section.panel
                function onTermsHeightChanged() {
                    list.followToBottom();
                }
            }
        }
        TermsEmptyState {
            objectName: "termsEmpty"
            visible: section.session.termsModel.count === 0
            x: 12
            y: 2
            width: parent.width - 24
            controller: section.panel.controller
        }
    }
}
