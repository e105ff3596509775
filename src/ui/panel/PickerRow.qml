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

    // Too short for the whole titles (a device named beside a long scene, a
    // larger desktop font): the pickers show short ones, whole, rather than
    // cutting the long ones; the scene's first, then the source's.
    readonly property real sourceFull: sourceLabel.widthFor(sourceMetrics.advanceWidth)
    readonly property bool sceneTight: sourceFull + languagePill.implicitWidth
                                       + sceneLabel.widthFor(sceneMetrics.advanceWidth) + 2 * spacing > width
    readonly property bool sourceTight: sourceFull + languagePill.implicitWidth
                                        + sceneLabel.widthFor(sceneShortMetrics.advanceWidth) + 2 * spacing > width
    TextMetrics {
        id: sourceMetrics
        font: sourceLabel.titleFont
        text: row.toolbar.sourceTitle
    }
    TextMetrics {
        id: sceneMetrics
        font: sceneLabel.titleFont
        text: row.toolbar.sceneTitle
    }
    TextMetrics {
        id: sceneShortMetrics
        font: sceneLabel.titleFont
        text: row.toolbar.sceneShortTitle
    }

    MenuPill {
        id: sourcePill
        objectName: "sourcePill"
        source: row.controller.sourceMenu
        Accessible.name: "收音来源：" + row.toolbar.sourceTitle
        Layout.minimumWidth: 0
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
        Layout.fillWidth: true
        label: DropdownPill {
            id: sourceLabel
            iconName: row.toolbar.sourceIcon
            title: row.sourceTight ? row.toolbar.sourceShortTitle : row.toolbar.sourceTitle
            highlighted: row.toolbar.sourceHighlighted

            // No tool tip over the open menu.
            ToolTipArea {
                text: sourcePill.menu.visible ? "" : "切换收音来源：系统声音 / 外部声音（麦克风） / 系统 + 外部声音（区分我与对方）"
            }
        }
    }
    MenuPill {
        id: languagePill
        objectName: "languagePill"
        source: row.controller.languageMenu
        Accessible.name: "说话语言：" + row.toolbar.languageTitle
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
        Accessible.name: row.toolbar.sceneName
        onClicked: row.toolbar.openDomainSettings()
        focusRadius: height / 2
        Layout.minimumWidth: 0
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
        Layout.fillWidth: true
        contentItem: DropdownPill {
            id: sceneLabel
            iconName: row.toolbar.sceneIcon
            title: row.sceneTight ? row.toolbar.sceneShortTitle : row.toolbar.sceneTitle
            highlighted: row.toolbar.sceneHighlighted
            chevron: false
            maximumTitleWidth: 120
        }
    }
}
