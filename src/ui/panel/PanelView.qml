import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The main panel. Its hosts make it with its `controller`, which holds the
// parts the panel shows, and `fillsWindow` (false in
// the tray popup, where it is exactly 360 × 520; true in the detached window,
// which it fills, at least 360 × 420). `shown` follows whether its window is
// on screen.
//
// Top to bottom: the header (toolbar and pickers), the banners, the split
// between transcript and terms, and the footer. The view state of the
// regions is declared here, once per panel; a detached window's new panel
// starts it afresh.
Rectangle {
    id: panel

    required property PanelController controller
    required property bool fillsWindow
    property bool shown: false

    // ---- View state, read and written by the regions.
    // The term pane shows its list (and the handle above it).
    property bool termsExpanded: true
    // The history popover is open.
    property bool showHistory: false
    // The term list's height as the user dragged it.
    property real termsHeight: PanelRules.initialTermsHeight
    // The lists keep scrolling to their newest entry.
    property bool transcriptFollow: true
    property bool termsFollow: true
    // The history browser's search text and rename in progress.
    property string historyQuery: ""
    property string renamingSessionID: ""
    property string renameDraft: ""
    // The hover state all transcript rows of this panel share.
    readonly property TranscriptHoverCoordinator hoverCoordinator: TranscriptHoverCoordinator {}
    // The line whose inline editor holds the keyboard focus; empty for none.
    property string focusedEditingLineID: ""

    // Something to archive or export: lines, cards, or a saved session shown.
    readonly property bool hasExportableContent: panel.controller.footer.exportMenuShown
    readonly property alias split: split

    implicitWidth: 360
    implicitHeight: fillsWindow ? 420 : 520
    color: Theme.windowBackground

    // Each time it comes on screen the panel refreshes the statuses that may
    // have changed meanwhile; going out of sight keeps an open edit. A host
    // that binds `shown` before it hands over the controller is served once
    // the panel is complete.
    onShownChanged: {
        if (!panel.controller)
            return;
        shown ? panel.controller.panelShown() : panel.controller.panelHidden();
    }
    Component.onCompleted: {
        if (shown)
            panel.controller.panelShown();
    }

    // An edit that ends takes the focus from its editor at once (back to
    // the transcript, where the keyboard left it); one that begins gets it
    // on the next turn, once its editor exists.
    function focusEditingLine() {
        if (panel.controller.editingLineID !== "")
            focusedEditingLineID = panel.controller.editingLineID;
    }
    Connections {
        target: panel.controller
        function onEditingLineIDChanged() {
            if (panel.controller.editingLineID === "") {
                if (panel.focusedEditingLineID !== "") {
                    panel.focusedEditingLineID = "";
                    split.transcript.list.regainFocus();
                }
            } else {
                Qt.callLater(panel.focusEditingLine);
            }
        }
    }

    // A menu or popover that closes hands the keyboard focus to the window
    // itself, past the host's keys (Esc closes the popup); the panel gives
    // it back to what held it before inside the panel (with its focus ring
    // if the keyboard had put it there), else takes it itself, and what it
    // does not use goes on to its host.
    property Item lastFocusItem: null
    property bool lastFocusByKeys: false
    function holdsItem(item) {
        return KeyboardRules.holds(panel, item);
    }
    function reclaimFocus() {
        const window = panel.Window.window;
        if (!window || (window.activeFocusItem && window.activeFocusItem !== window.contentItem))
            return;
        const item = lastFocusItem;
        if (item && item !== panel && item.visible && item.enabled && holdsItem(item)) {
            if (item.pointerFocus !== undefined)
                item.pointerFocus = !lastFocusByKeys;
            item.forceActiveFocus(lastFocusByKeys ? Qt.TabFocusReason : Qt.OtherFocusReason);
        } else {
            panel.forceActiveFocus();
        }
    }
    Connections {
        target: panel.Window.window
        function onActiveFocusItemChanged() {
            const item = panel.Window.window.activeFocusItem;
            if (item && panel.holdsItem(item)) {
                panel.lastFocusItem = item;
                panel.lastFocusByKeys = KeyboardRules.focusedByKeys(item);
            }
            Qt.callLater(panel.reclaimFocus);
        }
    }

    onShowHistoryChanged: showHistory ? header.toolbar.historyPopup.open() : header.toolbar.historyPopup.close()

    // Ctrl+Z outside a text field takes back the last line saved by hand
    // (or deleted), as the tray's 编辑 › 撤销 does; a field keeps its own.
    Shortcut {
        sequences: [StandardKey.Undo]
        context: Qt.WindowShortcut
        onActivated: panel.controller.editing.undoLastChange()
    }

    // Ctrl+R presses the start/stop button; while a saved session is shown
    // the button is "回到实时" and the key does nothing.
    Shortcut {
        sequence: "Ctrl+R"
        context: Qt.WindowShortcut
        enabled: panel.controller.footer.shortcutActive
        onActivated: panel.controller.footer.startStopShortcut()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: header
            readonly property alias toolbar: toolbar
            color: Theme.barBackground
            implicitHeight: headerColumn.implicitHeight
            Layout.fillWidth: true

            ColumnLayout {
                id: headerColumn
                anchors.fill: parent
                spacing: 0

                ToolbarRow {
                    id: toolbar
                    panel: panel
                    controller: panel.controller
                    Layout.fillWidth: true
                    Layout.fillHeight: false
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 9
                    Layout.bottomMargin: 6
                }
                PickerRow {
                    controller: panel.controller
                    Layout.fillWidth: true
                    Layout.fillHeight: false
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.bottomMargin: 9
                }
            }
        }
        Divider {
            Layout.fillWidth: true
        }
        // The banners take what the split leaves them; more scroll, with
        // the bar showing, and the keyboard's focus is kept in sight.
        Flickable {
            id: bannerScroll
            objectName: "bannerScroll"
            // What the banners and the split share.
            readonly property real shared: panel.height - header.height - footerBox.height - 2
            readonly property real room: Math.max(0, shared - split.minimumHeight)
            clip: true
            contentWidth: width
            contentHeight: banners.height
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.fillHeight: false
            // Bound, so that the column hears when the last banner goes.
            Layout.preferredHeight: Math.min(banners.implicitHeight, room)
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
                visible: bannerScroll.interactive
                Accessible.name: "提示与通知"
            }

            // A banner that comes is scrolled into view, whole where it fits,
            // and kept there while the banners settle, until the user scrolls;
            // never so far that the control with the keyboard's focus leaves
            // the view (the model card's download, pressed, and the notice of
            // its failure coming under it).
            property var revealing: null
            readonly property Item newest: banners.newest
            onNewestChanged: {
                revealing = newest;
                reveal();
            }
            function reveal() {
                const item = revealing;
                if (!item || !item.visible)
                    return;
                const end = Math.max(0, contentHeight - height);
                const bottom = item.y + item.height;
                let y = contentY;
                if (bottom > y + height)
                    y = Math.min(end, bottom - height);
                if (item.y < y)
                    y = Math.min(end, item.y);
                const focus = Window.activeFocusItem;
                if (focus && focus.visible && KeyboardRules.holds(banners, focus)) {
                    const top = focus.mapToItem(banners, 0, 0).y;
                    y = KeyboardRules.revealOffset(y, height, contentHeight, top, top + focus.height);
                }
                contentY = y;
            }
            onContentHeightChanged: reveal()
            onHeightChanged: reveal()
            onMovementStarted: revealing = null

            BannerStack {
                id: banners
                objectName: "bannerStack"
                controller: panel.controller
                width: bannerScroll.width
                height: implicitHeight
            }
            FocusScroll {
                flickable: bannerScroll
            }
        }
        MainSplit {
            id: split
            controller: panel.controller
            panel: panel
            bannersAbove: banners.implicitHeight > 0
            bannersHeight: banners.implicitHeight
            sharedHeight: bannerScroll.shared
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Divider {
            Layout.fillWidth: true
        }
        Rectangle {
            id: footerBox
            color: Theme.barBackground
            implicitHeight: footer.implicitHeight + 15
            Layout.fillWidth: true

            FooterBar {
                id: footer
                controller: panel.controller
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 7.5
                anchors.bottomMargin: 7.5
            }
        }
    }
    // A banner that takes away the control holding the keyboard's focus
    // hands it on to one the user can see.
    BannerFocus {
        slots: banners
        fallback: split.transcript.list
        panel: panel
    }
}
