import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The header's second row: the audio source and language pickers at the
// left, the scene-and-terms pill at the right edge.
RowLayout {
    id: row

    required property PanelController controller
    readonly property ToolbarModel toolbar: controller.toolbar

    spacing: 6

    MenuPill {
        id: sourcePill
        objectName: "sourcePill"
        source: row.controller.sourceMenu
        Layout.minimumWidth: 0
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
        Layout.fillWidth: true
        label: DropdownPill {
            iconName: row.toolbar.sourceIcon
            title: row.toolbar.sourceTitle
            highlighted: row.toolbar.sourceHighlighted

            // No tool tip over the open menu.
            ToolTipArea {
                text: sourcePill.menu.visible ? "" : "切换收音来源：电脑声音 / 会议双路（区分我与对方） / 仅麦克风"
            }
        }
    }
    MenuPill {
        id: languagePill
        objectName: "languagePill"
        source: row.controller.languageMenu
        label: DropdownPill {
            iconName: "globe"
            title: row.toolbar.languageTitle

            ToolTipArea {
                text: languagePill.menu.visible ? "" : "选择说话语言（中英夹杂推荐选「自动」）"
            }
        }
    }
    Item {
        Layout.fillWidth: true
    }
    PlainButton {
        objectName: "scenePill"
        toolTip: "点击配置 16 套行业领域场景与自定义专业词库"
        onClicked: row.toolbar.openDomainSettings()
        Layout.minimumWidth: 0
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
        Layout.fillWidth: true
        contentItem: DropdownPill {
            iconName: row.toolbar.sceneIcon
            title: row.toolbar.sceneTitle
            highlighted: row.toolbar.sceneHighlighted
            chevron: false
            maximumTitleWidth: 120
        }
    }
}
