import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The header's first row: the brand, the running pill and, at the right
// edge, new session, history, the window-mode buttons of this host,
// settings and the more menu. The history button carries the history
// popover.
RowLayout {
    id: row

    required property Item panel
    required property PanelController controller
    readonly property ToolbarModel toolbar: controller.toolbar
    readonly property alias historyPopup: historyPopup

    spacing: 7

    BrandIcon {
        size: 19
        showActiveDot: true
        Layout.preferredWidth: 19
        Layout.preferredHeight: 19
    }
    Text {
        text: "Quillmere"
        font.pixelSize: TextStyle.headline
        font.weight: Font.DemiBold
        color: Theme.strongText
        elide: Text.ElideRight
        maximumLineCount: 1
        // Cut only when the row is short of room.
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        // Whole pixels: the layout rounds, and a title a fraction too narrow
        // would be cut.
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
    }
    Capsule {
        objectName: "runningPill"
        visible: row.toolbar.runningPill
        insetH: 6
        insetV: 1
        fill: Theme.runningFill

        Text {
            text: "转写中"
            font.pointSize: Theme.points(9.5)
            font.weight: Font.DemiBold
            color: Theme.success
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 4
    }
    ToolbarIconButton {
        objectName: "newSessionButton"
        iconName: "square.and.pencil"
        enabled: row.toolbar.newSessionEnabled
        toolTip: "开启新会话（自动归档当前记录并清空画面）"
        onClicked: row.toolbar.newSession()
    }
    ToolbarIconButton {
        id: historyButton
        objectName: "historyButton"
        iconName: "clock.arrow.circlepath"
        // No tool tip over the open popover.
        toolTip: row.panel.showHistory ? "" : "查看历史会话存档"
        // Reads the list afresh, then opens; it never closes the popover.
        onClicked: {
            row.toolbar.reloadHistory();
            row.panel.showHistory = true;
        }

        Popup {
            id: historyPopup
            objectName: "historyPopup"
            // Below the button, centred on it, kept inside the window.
            x: Math.round((historyButton.width - width) / 2)
            y: historyButton.height + 4
            margins: 4
            padding: 0
            modal: false
            // With the focus it takes Esc (and the browser's search field
            // takes the typing); closing gives the focus back.
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: row.panel.showHistory = false

            background: Rectangle {
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.cardBorder
                radius: 8
            }
            contentItem: HistoryBrowser {
                state: row.controller.state
                panel: row.panel
            }
        }
    }
    ToolbarIconButton {
        objectName: "toPopoverButton"
        visible: row.panel.fillsWindow
        iconName: "menubar.arrow.up.rectangle"
        toolTip: "转为托盘弹出窗口（收回至系统托盘图标下弹出）"
        onClicked: row.toolbar.toPopover()
    }
    PinPill {
        objectName: "pinButton"
        visible: row.panel.fillsWindow
        toolbar: row.toolbar
    }
    ToolbarIconButton {
        objectName: "detachButton"
        visible: !row.panel.fillsWindow
        iconName: "macwindow.on.rectangle"
        toolTip: "转为独立桌面窗口（支持普通默认层级或置顶悬浮）"
        onClicked: row.toolbar.detach()
    }
    ToolbarIconButton {
        objectName: "settingsButton"
        iconName: "gearshape.fill"
        toolTip: "打开设置中心（Ctrl+,）：收音、AI 接口与领域词库"
        onClicked: row.toolbar.openSettings()
    }
    MenuPill {
        id: more
        objectName: "moreMenu"
        source: row.controller.moreMenu
        implicitWidth: 24
        implicitHeight: 22
        label: Item {
            Icon {
                anchors.centerIn: parent
                name: "ellipsis.circle"
                size: 13
                color: Theme.bodyText
            }
            // No tool tip over the open menu.
            ToolTipArea {
                text: more.menu.visible ? "" : "更多选项与退出"
            }
        }
    }
}
