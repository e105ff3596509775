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
    // The name is shown whole or not at all (the tile beside it stays):
    // a name cut to "Qu…" says nothing. Where the row has no room for it at
    // the desktop's size, which a larger desktop font or the running pill
    // beside the detached window's buttons can bring about, the icon
    // buttons close up and the name is drawn smaller, down to the caption's
    // size at the kit's own scale; only below that it goes. Whole pixels:
    // the layout rounds, and a name a fraction too narrow would be cut.
    readonly property real brandWidth: Math.ceil(brandMetrics.advanceWidth)
    // Summed from the other items, not taken from the row's implicit width:
    // that holds the name itself, and going through it loops the name's
    // visibility back onto itself, which relaid the row at every frame.
    readonly property real othersWidth: {
        let width = 0;
        let shown = 0;
        for (let i = 0; i < children.length; ++i) {
            const item = children[i];
            if (item === brand || !item.visible) {
                continue;
            }
            width += Math.max(item.Layout.preferredWidth >= 0 ? item.Layout.preferredWidth : item.implicitWidth,
                              item.Layout.minimumWidth);
            shown += 1;
        }
        return width + Math.max(0, shown - 1) * spacing;
    }
    // The panel's width, not the row's: a row short of room grows past
    // its share, and would then seem to have room.
    readonly property real brandRoom: panel.width - Layout.leftMargin - Layout.rightMargin - othersWidth - spacing
    // What the icon buttons give when they close up to 2 apart.
    readonly property real closingUp: {
        const after = [historyButton, toPopoverButton, pinButton, detachButton, settingsButton, more];
        return after.filter(item => item.visible).length * (spacing - 2);
    }
    // The name drawn no smaller than the caption's size at the kit's own
    // scale.
    readonly property real brandSmallest: TextStyle.caption / (TextStyle.headline * Theme.fontScale)
    readonly property bool closeUp: PanelRules.brandClosesUp(brandRoom, brandWidth, closingUp, brandSmallest)
    readonly property real brandScale: PanelRules.brandScale(brandRoom, brandWidth, closingUp, brandSmallest)
    TextMetrics {
        id: brandMetrics
        font.family: brand.font.family
        font.pointSize: Theme.points(TextStyle.headline)
        font.weight: Font.Bold
        text: brand.text
    }
    Text {
        id: brand
        objectName: "brandName"
        text: "Quillmere"
        visible: row.brandRoom >= row.brandWidth || row.closeUp
        font.pointSize: Theme.points(TextStyle.headline) * row.brandScale
        font.weight: Font.Bold
        color: Theme.strongText
        maximumLineCount: 1
        // No minimum: the name never makes the row wider than the panel;
        // it shows only where its whole width fits.
        Layout.minimumWidth: 0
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
            font.weight: Font.Bold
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
        Layout.leftMargin: row.closeUp ? 2 - row.spacing : 0
        iconName: "clock.arrow.circlepath"
        // No tool tip over the open popover.
        toolTip: row.panel.showHistory ? "" : "查看历史会话存档"
        // Its name stays while the popover hides its tool tip.
        Accessible.name: "查看历史会话存档"
        // Reads the list afresh, then opens; it never closes the popover.
        onClicked: {
            historyPopup.openedByKeys = historyButton.visualFocus;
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
            // A refusal said in the browser stays in the panel's notice.
            onClosed: {
                row.panel.showHistory = false;
                if (row.controller.history)
                    row.controller.history.clearRefusal();
            }
            // Typing goes to the search as soon as it opens, with the ring
            // when the keyboard opened it.
            property bool openedByKeys: false
            onOpened: browser.takeFocus(openedByKeys)
            // A reader calls the dialog by what it holds. Set on the item
            // that shows it, once the control has given it its own (empty)
            // name.
            Component.onCompleted: browser.parent.Accessible.name = "历史会话"

            background: Rectangle {
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.cardBorder
                radius: 8
            }
            contentItem: HistoryBrowser {
                id: browser
                history: row.controller.history
                exports: row.controller.exports
                panel: row.panel
            }
        }
    }
    ToolbarIconButton {
        objectName: "toPopoverButton"
        id: toPopoverButton
        Layout.leftMargin: row.closeUp ? 2 - row.spacing : 0
        visible: row.panel.fillsWindow && row.toolbar.popupOffered
        iconName: "menubar.arrow.up.rectangle"
        toolTip: "转为托盘窗口（收回至系统托盘图标下弹出）"
        onClicked: row.toolbar.toPopover()
    }
    PinPill {
        objectName: "pinButton"
        id: pinButton
        Layout.leftMargin: row.closeUp ? 2 - row.spacing : 0
        visible: row.panel.fillsWindow
        toolbar: row.toolbar
        // Beside the running pill the row has no room for its words; its
        // tool tip still says them.
        compact: row.toolbar.runningPill
    }
    ToolbarIconButton {
        objectName: "detachButton"
        id: detachButton
        Layout.leftMargin: row.closeUp ? 2 - row.spacing : 0
        visible: !row.panel.fillsWindow
        iconName: "macwindow.on.rectangle"
        toolTip: "转为独立桌面窗口（支持普通默认层级或置顶悬浮）"
        onClicked: row.toolbar.detach()
    }
    ToolbarIconButton {
        objectName: "settingsButton"
        id: settingsButton
        Layout.leftMargin: row.closeUp ? 2 - row.spacing : 0
        iconName: "gearshape.fill"
        toolTip: "打开设置中心（Ctrl+,）：收音、AI 接口与领域词库"
        onClicked: row.toolbar.openSettings()
    }
    MenuPill {
        id: more
        objectName: "moreMenu"
        Layout.leftMargin: row.closeUp ? 2 - row.spacing : 0
        source: row.controller.moreMenu
        Accessible.name: "更多选项与退出"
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
