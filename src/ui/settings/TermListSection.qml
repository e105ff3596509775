import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// Section 3 of the domain tab: the term inputs, the file actions and the
// searchable list of the draft's entries.
ColumnLayout {
    id: body

    required property DomainDraft draft
    required property var fileChooser

    spacing: 8

    // Inputs: the term (or several), its misheard spellings, and add.
    RowLayout {
        spacing: 6
        Layout.fillWidth: true

        FollowingTextField {
            objectName: "termInput"
            placeholderText: "添加标准术语（如 LiteLLM，支持逗号/换行批量粘贴）"
            value: body.draft.newTermInput
            onEdited: text => body.draft.newTermInput = text
            onSubmitted: body.draft.commitPendingTermInput()
        }
        FollowingTextField {
            objectName: "aliasInput"
            placeholderText: "常见听错同音词（选填，逗号分隔）"
            value: body.draft.newAliasInput
            onEdited: text => body.draft.newAliasInput = text
            onSubmitted: body.draft.commitPendingTermInput()
            Layout.fillWidth: false
            Layout.preferredWidth: 195
        }
        PrimaryButton {
            objectName: "addTermButton"
            compact: true
            text: "添加"
            enabled: body.draft.addEnabled
            onClicked: body.draft.commitPendingTermInput()
        }
    }

    // The list toggle and the file actions.
    RowLayout {
        spacing: 6
        Layout.fillWidth: true

        PlainButton {
            objectName: "chipListToggle"
            text: body.draft.chipListToggleLabel
            // Open or closed, as a reader hears it; the press only asks.
            checkable: true
            checked: body.draft.chipListExpanded
            onToggled: checked = Qt.binding(() => body.draft.chipListExpanded)
            Layout.fillWidth: true
            Layout.maximumWidth: Math.ceil(implicitWidth)
            onClicked: body.draft.chipListExpanded = !body.draft.chipListExpanded

            contentItem: Row {
                id: toggleRow
                spacing: 4
                Icon {
                    name: body.draft.chipListExpanded ? "chevron.down" : "chevron.right"
                    size: 9.5
                    color: Theme.accentText
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    Accessible.name: text
                    text: body.draft.chipListToggleLabel
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Medium
                    color: Theme.accentText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
        Item {
            Layout.fillWidth: true
        }
        SecondaryButton {
            objectName: "importButton"
            compact: true
            text: body.draft.importing ? "正在导入…" : "导入词表…"
            enabled: !body.draft.importing
            onClicked: body.fileChooser.chooseImportFiles(files => body.draft.importTermFiles(files))
        }
        SecondaryButton {
            objectName: "exportButton"
            compact: true
            text: "导出词表…"
            enabled: body.draft.exportEnabled
            onClicked: body.fileChooser.chooseExportFile(body.draft.proposedExportFile,
                                                         file => body.draft.exportTermFile(file))
        }
        SecondaryButton {
            objectName: "openFileButton"
            compact: true
            text: "打开文件"
            onClicked: body.draft.openTermsFile()
        }
        LinkText {
            objectName: "clearTermsButton"
            visible: body.draft.clearTermsVisible
            text: "清空"
            onClicked: body.draft.clearDraftTerms()
        }
    }

    // What an import or export just did, under its buttons.
    DomainStatusBanner {
        draft: body.draft
        place: DomainDraft.TermFiles
        Layout.fillWidth: true
    }

    // The search box, while the list is long or a query is typed.
    Rectangle {
        objectName: "searchBox"
        visible: body.draft.chipListExpanded && body.draft.searchBoxVisible
        radius: 6
        color: Theme.fieldFill
        border.width: 1
        border.color: Theme.fieldBorder
        implicitHeight: searchRow.implicitHeight + 10
        Layout.fillWidth: true

        FocusRing {
            focusItem: searchField
            cornerRadius: 6
        }

        RowLayout {
            id: searchRow
            anchors.fill: parent
            anchors.leftMargin: 9
            anchors.rightMargin: 9
            spacing: 6

            Icon {
                name: "magnifyingglass"
                size: 10.5
                color: Theme.mutedText
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Accessible.name: placeholderText
                placeholderText: "搜索已添加的术语或误识别名…"
                font.pointSize: Theme.points(11)
                color: Theme.strongText
                background: null
                padding: 0
                text: body.draft.termSearchQuery
                onTextEdited: body.draft.termSearchQuery = text
                Layout.fillWidth: true
            }
            PlainButton {
                objectName: "clearSearchButton"
                visible: body.draft.termSearchQuery.length > 0
                text: "清除搜索"
                focusRadius: height / 2
                onClicked: body.draft.termSearchQuery = ""
                contentItem: Icon {
                    name: "xmark.circle.fill"
                    size: 10.5
                    color: Theme.mutedText
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }

    // The entries, at most 200 high. From the keyboard the box is one stop:
    // the arrows walk the entries, Return loads the one reached into the
    // inputs above, Delete removes it.
    Rectangle {
        id: listBox
        objectName: "termListBox"
        visible: body.draft.chipListExpanded
        // The entry the arrows reached; -1 for none yet.
        property int keyIndex: -1
        activeFocusOnTab: chipRepeater.count > 0
        Accessible.role: Accessible.List
        Accessible.name: "已添加的术语"
        function stepKey(step) {
            keyIndex = KeyboardRules.steppedIndex(keyIndex, chipRepeater.count, step, -1, -1);
            const chip = chipRepeater.itemAt(keyIndex);
            if (chip) {
                const top = chip.mapToItem(listContent, 0, 0).y;
                listScroller.contentY = KeyboardRules.revealOffset(listScroller.contentY, listScroller.height,
                                                                  listScroller.contentHeight, top, top + chip.height);
            }
        }
        Keys.onPressed: event => {
            const chip = chipRepeater.itemAt(keyIndex);
            switch (event.key) {
            case Qt.Key_Right:
            case Qt.Key_Down:
                stepKey(1);
                break;
            case Qt.Key_Left:
            case Qt.Key_Up:
                stepKey(-1);
                break;
            case Qt.Key_Return:
            case Qt.Key_Enter:
                if (!chip)
                    return;
                body.draft.loadEntryIntoInputs(chip.modelData.id);
                break;
            case Qt.Key_Delete:
            case Qt.Key_Backspace:
                if (!chip)
                    return;
                body.draft.removeDraftTerm(chip.modelData.id);
                keyIndex = Math.min(keyIndex, chipRepeater.count - 1);
                break;
            default:
                return;
            }
            event.accepted = true;
        }
        radius: 7
        color: Qt.rgba(Theme.fieldFill.r, Theme.fieldFill.g, Theme.fieldFill.b, 0.6)
        border.width: 1
        border.color: Theme.cardBorder
        implicitHeight: Math.min(200, listContent.implicitHeight)
        Layout.fillWidth: true

        FocusRing {
            shown: listBox.activeFocus && listBox.keyIndex < 0
            cornerRadius: 7
        }

        Flickable {
            id: listScroller
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: listContent.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
                visible: listScroller.contentHeight > listScroller.height
                Accessible.name: "词库"
            }

            Item {
                id: listContent
                width: listScroller.width
                implicitHeight: placeholder.visible ? placeholder.implicitHeight + 20 : chips.implicitHeight + 18

                Text {
                    id: placeholder
                    objectName: "termListPlaceholder"
                    Accessible.name: text
                    visible: body.draft.listPlaceholder.length > 0
                    x: 10
                    y: 10
                    width: parent.width - 20
                    text: body.draft.listPlaceholder
                    font.pointSize: Theme.points(11)
                    color: Theme.mutedText
                    wrapMode: Text.Wrap
                }
                FlowLayout {
                    id: chips
                    objectName: "termChips"
                    visible: !placeholder.visible
                    x: 9
                    y: 9
                    width: parent.width - 18 - (listScroller.contentHeight > listScroller.height ? 8 : 0)
                    horizontalSpacing: 6
                    verticalSpacing: 6

                    Repeater {
                        id: chipRepeater
                        // Not laid out itself: its chips are the flow's children.
                        visible: false
                        model: body.draft.visibleEntries

                        Rectangle {
                            id: chip
                            required property var modelData
                            required property int index

                            objectName: "termChip_" + modelData.id
                            implicitWidth: chipRow.implicitWidth + 17
                            implicitHeight: chipRow.implicitHeight + 8
                            radius: height / 2
                            color: Theme.neutralFill
                            border.width: 1
                            border.color: Theme.neutralBorder

                            FocusRing {
                                shown: listBox.activeFocus && listBox.keyIndex === chip.index
                                gap: 1.5
                                cornerRadius: chip.radius
                            }
                            RowLayout {
                                id: chipRow
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, chips.width - 17)
                                spacing: 5

                                Item {
                                    objectName: "entryButton"
                                    implicitWidth: entryRow.implicitWidth
                                    implicitHeight: entryRow.implicitHeight
                                    Layout.fillWidth: true
                                    Layout.maximumWidth: Math.ceil(implicitWidth)

                                    RowLayout {
                                        id: entryRow
                                        anchors.fill: parent
                                        spacing: 4
                                        Text {
                                            Accessible.name: text
                                            text: chip.modelData.canonical
                                            font.pointSize: Theme.points(11)
                                            font.weight: Font.Medium
                                            color: Theme.strongText
                                            elide: Text.ElideRight
                                            Layout.fillWidth: true
                                            Layout.maximumWidth: Math.ceil(implicitWidth)
                                        }
                                        Text {
                                            Accessible.name: text
                                            visible: chip.modelData.aliasCaption.length > 0
                                            text: chip.modelData.aliasCaption
                                            font.pointSize: Theme.points(9.5)
                                            color: Theme.accentText
                                            elide: Text.ElideRight
                                            Layout.fillWidth: true
                                            Layout.maximumWidth: Math.ceil(implicitWidth)
                                        }
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: body.draft.loadEntryIntoInputs(chip.modelData.id)
                                    }
                                    ToolTipArea {
                                        text: chip.modelData.toolTip
                                    }
                                }
                                Icon {
                                    objectName: "removeEntryButton"
                                    name: "xmark.circle.fill"
                                    size: 10.5
                                    color: Theme.mutedText
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: body.draft.removeDraftTerm(chip.modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
