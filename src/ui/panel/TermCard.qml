import QtQuick
import Quillmere.Components
import Quillmere.Panel

// One explained term: the term, its expansion when that says more than the
// term in other letter case, and either "已在词库" or a "+ 词库" button that
// adds the term to the user's term list; under them the explanation, which
// wraps and can be selected and copied. Each is laid out only up to its
// first part (TermCardRules), however long the model's answer was.
Rectangle {
    id: card

    required property string term
    required property string expansion
    required property string explanation
    // The term list the card checks and adds to.
    required property DomainSettings domain

    readonly property bool inUserTerms: TermCardRules.isInUserTerms(term, domain.userTerms)

    implicitHeight: column.implicitHeight + 16
    radius: 7
    color: Theme.cardFill
    border.width: 1
    border.color: Theme.cardBorder

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 2.5

        // The term, the expansion and the list state on the first line's
        // baseline; the expansion gives way first when room is short.
        Item {
            id: header
            width: parent.width
            readonly property real firstBaseline: Math.max(termText.baselineOffset, expansionText.baselineOffset,
                                                      inList.baselineOffset, addButton.baselineOffset)
            implicitHeight: Math.max(termText.y + termText.height, trailing.y + trailing.height)

            Text {
                id: termText
                objectName: "termText"
                Accessible.name: text
                y: header.firstBaseline - baselineOffset
                width: Math.min(Math.ceil(implicitWidth), header.width - trailing.width - 4 - 6)
                text: TermCardRules.shownTerm(card.term)
                textFormat: Text.PlainText
                font.pointSize: Theme.points(TextStyle.subheadline)
                font.weight: Font.Bold
                color: Theme.strongText
                elide: Text.ElideRight
            }
            Text {
                id: expansionText
                objectName: "expansionText"
                Accessible.name: text
                visible: TermCardRules.showsExpansion(card.term, card.expansion)
                x: termText.width + 6
                y: header.firstBaseline - baselineOffset
                width: Math.max(0, Math.min(Math.ceil(implicitWidth), trailing.x - 4 - 6 - x))
                text: TermCardRules.shownTerm(card.expansion)
                textFormat: Text.PlainText
                font.pointSize: Theme.points(TextStyle.caption2)
                color: Theme.bodyText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item {
                id: trailing
                x: header.width - width
                y: header.firstBaseline - (card.inUserTerms ? inList.baselineOffset : addButton.baselineOffset)
                width: card.inUserTerms ? inList.implicitWidth : addButton.implicitWidth
                height: card.inUserTerms ? inList.implicitHeight : addButton.implicitHeight

                Text {
                    id: inList
                    objectName: "inUserTerms"
                    Accessible.name: text
                    visible: card.inUserTerms
                    text: "已在词库"
                    font.pointSize: Theme.points(9.5)
                    font.weight: Font.Medium
                    color: Theme.mutedText
                }
                PlainButton {
                    id: addButton
                    objectName: "addTermButton"
                    visible: !card.inUserTerms
                    // The list's Return adds the card it reached.
                    focusPolicy: Qt.NoFocus
                    toolTip: TermCardRules.addToolTip(card.term)
                    baselineOffset: contentItem.baselineOffset
                    onClicked: card.domain.addTerm(card.term)
                    contentItem: Capsule {
                        insetH: 6
                        insetV: 1.5
                        fill: Theme.infoFill
                        outline: Theme.accentBorder
                        baselineOffset: insetV + addLabel.baselineOffset
                        opacity: addButton.pressed ? 0.7 : 1

                        Text {
                            id: addLabel
                            Accessible.name: text
                            text: "+ 词库"
                            font.pointSize: Theme.points(9.5)
                            font.weight: Font.Bold
                            color: Theme.accentText
                        }
                    }
                }
            }
        }
        TextEdit {
            objectName: "explanationText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: TermCardRules.shownExplanation(card.explanation)
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pointSize: Theme.points(TextStyle.caption)
            color: Theme.bodyText
            selectionColor: Theme.primaryTint
            selectedTextColor: "white"
        }
    }
}
