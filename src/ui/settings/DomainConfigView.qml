import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The domain tab: the scene text and the term list, edited as one draft that
// the save button, leaving the tab and opening the term file write back. The
// draft is made and loaded each time the tab is shown and saved when the tab
// goes (DomainDraft's destructor).
SettingsScrollContainer {
    id: tabView

    required property DomainSettings domain
    required property LiveSession session
    required property DesktopLinks desktop
    // Asks for the files to import and the file to export to; tests put a
    // chooser of their own in its place.
    property var fileChooser: dialogs
    readonly property DomainDraft draft: draft

    // Modal to the tab's window.
    TermFileDialogs {
        id: dialogs
        parentWindow: tabView.Window.window
    }

    DomainDraft {
        id: draft
        domain: tabView.domain
        session: tabView.session
        desktop: tabView.desktop
        Component.onCompleted: loadInitialDraft()
    }

    ColumnLayout {
        x: 16
        y: 16
        width: tabView.width - 32
        spacing: 12

        // Save bar.
        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Text {
                    Accessible.name: text
                    text: "行业与词库"
                    font.pointSize: Theme.points(15)
                    font.weight: Font.Bold
                    color: Theme.strongText
                }
                Text {
                    Accessible.name: text
                    text: "按需展开配置行业模板、背景提示词或专属同音词库；切换分栏或关闭窗口时自动保存。"
                    font.pointSize: Theme.points(11)
                    color: Theme.bodyText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            PrimaryButton {
                objectName: "saveButton"
                compact: true
                text: draft.saveButtonLabel
                enabled: draft.saveButtonEnabled
                onClicked: draft.saveDraft(true)
            }
        }

        // The latest save's result; a preset's or a term file's shows in
        // its own section, beside the buttons that did it.
        DomainStatusBanner {
            draft: draft
            place: DomainDraft.SaveBar
            Layout.fillWidth: true
        }

        DomainSection {
            objectName: "presetSection"
            open: draft.presetsExpanded
            iconName: "sparkles.rectangle.stack"
            title: "1. 行业场景模板与精选词包"
            summary: draft.presetSummary
            highlighted: draft.presetSummaryHighlighted
            bodySpacing: 8
            Layout.fillWidth: true
            onToggled: draft.presetsExpanded = !draft.presetsExpanded

            PresetSection {
                draft: draft
                Layout.fillWidth: true
            }
        }

        DomainSection {
            objectName: "sceneSection"
            open: draft.promptExpanded
            iconName: "text.alignleft"
            title: "2. 场景背景描述（进阶微调）"
            summary: draft.sceneSummary
            highlighted: draft.sceneSummaryHighlighted
            bodySpacing: 6
            Layout.fillWidth: true
            onToggled: draft.promptExpanded = !draft.promptExpanded

            SceneTextSection {
                draft: draft
                Layout.fillWidth: true
            }
        }

        DomainSection {
            objectName: "termSection"
            open: draft.vocabularyExpanded
            iconName: "character.book.closed"
            title: "3. 自定义术语与同音纠错词库"
            summary: draft.termsSummary
            highlighted: draft.entryCount > 0
            bodySpacing: 8
            Layout.fillWidth: true
            onToggled: draft.vocabularyExpanded = !draft.vocabularyExpanded

            TermListSection {
                draft: draft
                fileChooser: tabView.fileChooser
                Layout.fillWidth: true
            }
        }

        // With the spacing above it, 16 below the last section.
        Item {
            implicitHeight: 4
        }
    }
}
