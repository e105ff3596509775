import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// Section 1 of the domain tab: the presets by category, and the shown
// preset's scene buttons and sample term pack.
ColumnLayout {
    id: body

    required property DomainDraft draft
    readonly property var detail: draft.presetDetail

    spacing: 8

    // Category chips.
    RowLayout {
        spacing: 5
        Layout.fillWidth: true

        Repeater {
            model: body.draft.categories

            PlainButton {
                id: chip
                required property var modelData
                readonly property bool selected: body.draft.selectedCategory === modelData.index

                objectName: "category" + modelData.index
                text: modelData.title
                leftPadding: 8
                rightPadding: 8
                topPadding: 3
                bottomPadding: 3
                focusRadius: height / 2
                Accessible.role: Accessible.RadioButton
                Accessible.checked: selected
                onClicked: body.draft.selectCategory(chip.modelData.index)

                background: Rectangle {
                    radius: height / 2
                    color: chip.selected ? Theme.infoFill : Theme.neutralFill
                    border.width: chip.selected ? 1.3 : 1
                    border.color: chip.selected ? Theme.accentBorder : Theme.neutralBorder
                }
                contentItem: Text {
                    text: chip.text
                    font.pointSize: Theme.points(10.5)
                    font.weight: chip.selected ? Font.Bold : Font.Medium
                    color: chip.selected ? Theme.accentText : Theme.bodyText
                    horizontalAlignment: Text.AlignHCenter
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    // The preset cards, every one of the category in view, each with its
    // subtitle whole (two lines at most); the tab scrolls, not the grid.
    GridLayout {
        id: cards
        objectName: "presetGrid"
        columns: body.draft.presetColumns(width, 220 * Theme.fontScale)
        columnSpacing: 8
        rowSpacing: 6
        Layout.fillWidth: true

        Repeater {
            model: body.draft.presetCards

            PlainButton {
                id: card
                required property var modelData
                readonly property bool active: modelData.active
                readonly property bool selected: modelData.selected

                objectName: "presetCard_" + modelData.id
                text: modelData.name
                leftPadding: 9
                rightPadding: 9
                topPadding: 6.5
                bottomPadding: 6.5
                focusRadius: 7
                Accessible.role: Accessible.RadioButton
                Accessible.checked: selected
                Accessible.description: modelData.caption
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                onClicked: body.draft.selectPreset(card.modelData.id)

                background: Rectangle {
                    radius: 7
                    color: card.active ? Theme.infoFill
                                       : card.selected ? Qt.rgba(Theme.infoFill.r, Theme.infoFill.g, Theme.infoFill.b, 0.6)
                                                       : Theme.neutralFill
                    border.width: card.active ? 1.4 : 1
                    border.color: card.active ? Theme.accentBorder
                                              : card.selected ? Qt.rgba(Theme.accentBorder.r, Theme.accentBorder.g,
                                                                        Theme.accentBorder.b, 0.65)
                                                              : Theme.neutralBorder
                }
                contentItem: RowLayout {
                    spacing: 8

                    Icon {
                        name: card.modelData.icon
                        size: 11.5
                        color: card.active || card.selected ? Theme.accentText : Theme.bodyText
                        Layout.preferredWidth: 18
                    }
                    ColumnLayout {
                        spacing: 1.5
                        Layout.fillWidth: true

                        RowLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            Text {
                                Accessible.name: text
                                text: card.modelData.name
                                font.pointSize: Theme.points(11)
                                font.weight: Font.Bold
                                color: Theme.strongText
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                Layout.maximumWidth: Math.ceil(implicitWidth)
                            }
                            Icon {
                                visible: card.active
                                name: "checkmark.circle.fill"
                                size: 10.5
                                color: Theme.accentText
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                        }
                        Text {
                            objectName: "presetCaption"
                            Accessible.name: text
                            text: card.modelData.caption
                            font.pointSize: Theme.points(10)
                            color: Theme.bodyText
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
        }
    }

    // The shown preset.
    Rectangle {
        objectName: "presetDetail"
        visible: body.detail.id !== undefined
        radius: 8
        color: Theme.neutralFill
        border.width: 1
        border.color: Theme.neutralBorder
        implicitHeight: detailColumn.implicitHeight + 20
        Layout.fillWidth: true

        ColumnLayout {
            id: detailColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 8

            RowLayout {
                spacing: 6
                Layout.fillWidth: true

                Text {
                    Accessible.name: text
                    text: body.detail.title ?? ""
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Bold
                    color: Theme.strongText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                }
                Rectangle {
                    objectName: "collectedCount"
                    implicitWidth: countText.implicitWidth + 12
                    implicitHeight: countText.implicitHeight + 3
                    radius: height / 2
                    color: Qt.rgba(Theme.windowBackground.r, Theme.windowBackground.g, Theme.windowBackground.b, 0.55)
                    Text {
                        id: countText
                        Accessible.name: text
                        anchors.centerIn: parent
                        text: body.detail.countText ?? ""
                        font.pointSize: Theme.points(10)
                        font.weight: Font.Medium
                        color: body.detail.countHighlighted ? Theme.accentText : Theme.mutedText
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                SecondaryButton {
                    objectName: "applySceneButton"
                    visible: body.detail.showApply === true
                    compact: true
                    text: "设为当前场景"
                    onClicked: body.draft.applyPresetScene(body.detail.id)
                }
                SecondaryButton {
                    objectName: "overlaySceneButton"
                    visible: body.detail.showOverlay === true
                    compact: true
                    text: "+ 叠加场景"
                    onClicked: body.draft.overlayPresetScene(body.detail.id)
                }
                PrimaryButton {
                    objectName: "importPackButton"
                    visible: body.detail.canImport === true
                    compact: true
                    text: body.detail.importLabel ?? ""
                    onClicked: body.draft.importPresetTerms(body.detail.id)
                }
                SecondaryButton {
                    objectName: "removePackButton"
                    visible: body.detail.canImport === false
                    compact: true
                    text: "移除本包词"
                    onClicked: body.draft.removePresetTerms(body.detail.id)
                }
            }

            FlowLayout {
                objectName: "sampleChips"
                horizontalSpacing: 6
                verticalSpacing: 6
                Layout.fillWidth: true

                Repeater {
                    // Not laid out itself: its chips are the flow's children.
                    visible: false
                    model: body.detail.chips ?? []

                    PlainButton {
                        id: sample
                        required property var modelData
                        required property int index

                        objectName: "sampleChip" + index
                        text: modelData.term
                        toolTip: modelData.toolTip
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 3.5
                        bottomPadding: 3.5
                        focusRadius: height / 2
                        Accessible.role: Accessible.CheckBox
                        Accessible.checked: modelData.added
                        onClicked: body.draft.togglePresetTerm(sample.modelData.line)

                        background: Rectangle {
                            radius: height / 2
                            color: sample.modelData.added ? Theme.infoFill
                                                          : Qt.rgba(Theme.windowBackground.r, Theme.windowBackground.g,
                                                                    Theme.windowBackground.b, 0.65)
                            border.width: 1
                            border.color: sample.modelData.added ? Theme.accentBorder : Theme.neutralBorder
                        }
                        contentItem: Row {
                            spacing: 3.5
                            Icon {
                                name: sample.modelData.added ? "checkmark" : "plus"
                                size: 8.5
                                font.bold: true
                                color: sample.modelData.added ? Theme.accentText : Theme.strongText
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                Accessible.name: text
                                text: sample.modelData.term
                                font.pointSize: Theme.points(10.5)
                                font.weight: sample.modelData.added ? Font.Bold : Font.Normal
                                color: sample.modelData.added ? Theme.accentText : Theme.strongText
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            // The pack line brings misrecognised spellings along.
                            Rectangle {
                                visible: sample.modelData.hasAliases
                                implicitWidth: aliasMark.implicitWidth + 7
                                implicitHeight: aliasMark.implicitHeight + 1
                                radius: 3
                                color: Theme.infoFill
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    id: aliasMark
                                    Accessible.name: text
                                    anchors.centerIn: parent
                                    text: "音"
                                    font.pointSize: Theme.points(8.5)
                                    font.weight: Font.Bold
                                    color: Theme.accentText
                                }
                            }
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                    }
                }

                PlainButton {
                    objectName: "samplePackToggle"
                    visible: body.detail.showToggle === true
                    text: body.detail.toggleLabel ?? ""
                    leftPadding: 8.5
                    rightPadding: 8.5
                    topPadding: 3.5
                    bottomPadding: 3.5
                    focusRadius: height / 2
                    onClicked: body.draft.toggleSamplePackShowAll()

                    background: Rectangle {
                        radius: height / 2
                        color: Theme.cardFill
                        border.width: 1
                        border.color: Qt.rgba(Theme.accentBorder.r, Theme.accentBorder.g, Theme.accentBorder.b, 0.75)
                    }
                    contentItem: Row {
                        spacing: 3
                        Text {
                            Accessible.name: text
                            text: body.detail.toggleLabel ?? ""
                            font.pointSize: Theme.points(10.5)
                            font.weight: Font.Bold
                            color: Theme.accentText
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Icon {
                            name: body.draft.samplePackShowAll ? "chevron.up" : "chevron.down"
                            size: 8.5
                            color: Theme.accentText
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }
        }
    }

    // What choosing a scene or a pack just did, under the buttons.
    DomainStatusBanner {
        draft: body.draft
        place: DomainDraft.Presets
        Layout.fillWidth: true
    }
}
