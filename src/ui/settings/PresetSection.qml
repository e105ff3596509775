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

            Rectangle {
                id: chip
                required property var modelData
                readonly property bool selected: body.draft.selectedCategory === modelData.index

                objectName: "category" + modelData.index
                implicitWidth: chipText.implicitWidth + 16
                implicitHeight: chipText.implicitHeight + 6
                radius: height / 2
                color: selected ? Theme.infoFill : Theme.neutralFill
                border.width: selected ? 1.3 : 1
                border.color: selected ? Theme.accentBorder : Theme.neutralBorder

                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: chip.modelData.title
                    font.pointSize: Theme.points(10.5)
                    font.weight: chip.selected ? Font.Bold : Font.Medium
                    color: chip.selected ? Theme.accentText : Theme.bodyText
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: body.draft.selectCategory(chip.modelData.index)
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    // The grid of preset cards.
    Flickable {
        id: grid
        objectName: "presetGrid"
        clip: true
        contentWidth: width
        contentHeight: cards.implicitHeight + 4
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        // A bigger window gives the cards more columns and more rows.
        Layout.preferredHeight: body.draft.presetGridHeight(contentHeight, grid.Window.height)
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            visible: grid.contentHeight > grid.height
        }

        GridLayout {
            id: cards
            x: 2
            y: 2
            width: grid.width - 4 - (grid.contentHeight > grid.height ? 8 : 0)
            columns: body.draft.presetColumns(width, 220 * Theme.fontScale)
            columnSpacing: 8
            rowSpacing: 6

            Repeater {
                model: body.draft.presetCards

                Rectangle {
                    id: card
                    required property var modelData
                    readonly property bool active: modelData.active
                    readonly property bool selected: modelData.selected

                    objectName: "presetCard_" + modelData.id
                    implicitHeight: cardRow.implicitHeight + 13
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    radius: 7
                    color: active ? Theme.infoFill
                                  : selected ? Qt.rgba(Theme.infoFill.r, Theme.infoFill.g, Theme.infoFill.b, 0.6)
                                             : Theme.neutralFill
                    border.width: active ? 1.4 : 1
                    border.color: active ? Theme.accentBorder
                                         : selected ? Qt.rgba(Theme.accentBorder.r, Theme.accentBorder.g,
                                                              Theme.accentBorder.b, 0.65)
                                                    : Theme.neutralBorder

                    RowLayout {
                        id: cardRow
                        anchors.fill: parent
                        anchors.leftMargin: 9
                        anchors.rightMargin: 9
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
                                text: card.modelData.caption
                                font.pointSize: Theme.points(10)
                                color: Theme.bodyText
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: body.draft.selectPreset(card.modelData.id)
                    }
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

                    Rectangle {
                        id: sample
                        required property var modelData
                        required property int index

                        objectName: "sampleChip" + index
                        implicitWidth: sampleRow.implicitWidth + 16
                        implicitHeight: sampleRow.implicitHeight + 7
                        radius: height / 2
                        color: modelData.added ? Theme.infoFill
                                               : Qt.rgba(Theme.windowBackground.r, Theme.windowBackground.g,
                                                         Theme.windowBackground.b, 0.65)
                        border.width: 1
                        border.color: modelData.added ? Theme.accentBorder : Theme.neutralBorder

                        Row {
                            id: sampleRow
                            anchors.centerIn: parent
                            spacing: 3.5
                            Icon {
                                name: sample.modelData.added ? "checkmark" : "plus"
                                size: 8.5
                                font.bold: true
                                color: sample.modelData.added ? Theme.accentText : Theme.strongText
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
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
                                    anchors.centerIn: parent
                                    text: "音"
                                    font.pointSize: Theme.points(8.5)
                                    font.weight: Font.Bold
                                    color: Theme.accentText
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: body.draft.togglePresetTerm(sample.modelData.line)
                        }
                        ToolTipArea {
                            text: sample.modelData.toolTip
                        }
                    }
                }

                Rectangle {
                    objectName: "samplePackToggle"
                    visible: body.detail.showToggle === true
                    implicitWidth: toggleRow.implicitWidth + 17
                    implicitHeight: toggleRow.implicitHeight + 7
                    radius: height / 2
                    color: Theme.cardFill
                    border.width: 1
                    border.color: Qt.rgba(Theme.accentBorder.r, Theme.accentBorder.g, Theme.accentBorder.b, 0.75)

                    Row {
                        id: toggleRow
                        anchors.centerIn: parent
                        spacing: 3
                        Text {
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
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: body.draft.toggleSamplePackShowAll()
                    }
                }
            }
        }
    }
}
