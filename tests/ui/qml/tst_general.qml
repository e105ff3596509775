import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quillmere.Components
import Quillmere.Settings
import "LayoutCheck.js" as LayoutCheck

Item {
    id: root
    width: 635
    height: 620

    Component {
        id: tabComponent
        GeneralSettingsTab {
            anchors.fill: parent
            windows: testState.windows
            backends: testState.backends
            login: testState.login
            desktop: testState.desktop
            update: testState.update
        }
    }

    TestCase {
        name: "GeneralTab"
        when: windowShown

        property var tab: null

        function init() {
            tabsFixture.setUpdateCapabilities(true, true);
            tabsFixture.setUpdate("idle");
            fixture.setDark(false);
            tab = createTemporaryObject(tabComponent, root);
            verify(tab);
        }

        function child(name) {
            // Lets delegates replaced by a model change go first.
            wait(0);
            const item = findChild(tab, name);
            verify(item, name);
            // A row that has just become visible is laid out at the next
            // polish; clicked before, its buttons all sit at its origin and
            // a click on a disabled one lands on the one beneath.
            for (let above = item; above && above !== root; above = above.parent) {
                if (above instanceof Item && isPolishScheduled(above)) {
                    verify(waitForItemPolished(above));
                }
            }
            return item;
        }

        function test_windowModesMarkTheStateAndEveryTapSetsIt() {
            tabsFixture.setWindowMode(StateEnums.Floating);
            verify(child("windowMode2").selected);
            verify(!child("windowMode0").selected);

            const shows = tabsFixture.detachedShows();
            mouseClick(child("windowMode1"));
            compare(testState.windows.windowMode, StateEnums.Normal);
            verify(child("windowMode1").selected);
            // Tapping the chosen mode again brings the window forward again.
            mouseClick(child("windowMode1"));
            compare(tabsFixture.detachedShows(), shows + 2);

            const popovers = tabsFixture.popoverShows();
            mouseClick(child("windowMode0"));
            mouseClick(child("windowMode0"));
            compare(testState.windows.windowMode, StateEnums.Popover);
            compare(tabsFixture.popoverShows(), popovers + 2);
        }

        function test_withoutATrayThePopupIsDimmedAndSaysWhy() {
            verify(!child("windowModeNote").visible);
            tabsFixture.setWindowMode(StateEnums.Normal);
            tabsFixture.setTrayMissing(true);
            const popup = child("windowMode0");
            verify(!popup.enabled);
            verify(child("windowModeNote").visible);
            compare(child("windowModeNote").text, "当前桌面没有系统托盘，面板只能在独立窗口或置顶窗口中显示。");
            const popovers = tabsFixture.popoverShows();
            mouseClick(popup);
            compare(testState.windows.windowMode, StateEnums.Normal);
            compare(tabsFixture.popoverShows(), popovers);
            verify(child("windowMode2").enabled);
            tabsFixture.setTrayMissing(false);
            verify(child("windowMode0").enabled);
        }

        function test_theLoginSwitchWritesTheAutostartEntry() {
            const sw = child("launchAtLoginSwitch");
            const before = tabsFixture.autostartEntryExists();
            compare(sw.checked, before);
            mouseClick(sw);
            compare(tabsFixture.autostartEntryExists(), !before);
            compare(sw.checked, !before);
            compare(testState.login.launchAtLogin, !before);
            mouseClick(sw);
            compare(tabsFixture.autostartEntryExists(), before);
            compare(sw.checked, before);
        }

        function test_theDataFolderOpensInTheFileManager() {
            mouseClick(child("openDataFolderButton"));
            const opened = tabsFixture.opened();
            compare(opened[opened.length - 1], tabsFixture.dataFolderURL());
        }

        function test_theLicenceSheetOpensCopiesAndCloses() {
            const sheet = child("licencesSheet");
            verify(!sheet.visible);
            // From the keyboard: the tab scrolls the link into view.
            const link = child("licencesButton");
            link.forceActiveFocus(Qt.TabFocusReason);
            tryVerify(() => link.mapToItem(tab, 0, 0).y + link.height <= tab.height, 5000,
                      "the link is out of view");
            keyClick(Qt.Key_Return);
            tryVerify(() => sheet.opened);
            const text = findChild(sheet.contentItem, "licenceText");
            verify(text.text.startsWith("Quillmere 使用了以下第三方开源软件组件"));
            verify(text.text.indexOf("\n   Copyright (c) Microsoft Corporation\n") > 0);
            // Selecting and copying keeps the indentation and blank lines.
            text.selectAll();
            text.copy();
            compare(tabsFixture.clipboardText(), text.text);
            text.deselect();
            // The sheet takes most of the window and wraps the longest
            // notice inside it: nothing scrolls sideways.
            const scroller = findChild(sheet.contentItem, "licenceScroller");
            tryVerify(() => sheet.width > 480 && sheet.height > 340, 5000,
                      "the sheet is " + sheet.width + " × " + sheet.height);
            tryVerify(() => text.contentWidth <= scroller.availableWidth, 5000, "the text scrolls sideways");
            tryVerify(() => text.lineCount > text.text.split("\n").length, 5000, "the text does not wrap");
            verify(text.font.family !== "monospace");

            // The keyboard scrolls it from its one control.
            const bar = scroller.ScrollBar.vertical;
            compare(sheet.contentItem.Window.activeFocusItem, findChild(sheet.contentItem, "licencesDone"));
            keyClick(Qt.Key_PageDown);
            verify(bar.position > 0);
            keyClick(Qt.Key_End);
            compare(bar.position, 1 - bar.size);
            keyClick(Qt.Key_Home);
            compare(bar.position, 0);
            // Esc gives the keys back to the link that opened it, ring and all.
            keyClick(Qt.Key_Escape);
            tryVerify(() => !sheet.visible);
            tryVerify(() => link.activeFocus && link.visualFocus, 2000, "the link has the focus back");
            keyClick(Qt.Key_Return);
            tryVerify(() => sheet.opened);

            // Scrolled down, closed and opened again, it starts at the top.
            bar.position = 0.5;
            mouseClick(findChild(sheet.contentItem, "licencesDone"));
            tryVerify(() => !sheet.visible);
            mouseClick(child("licencesButton"));
            tryVerify(() => sheet.opened);
            compare(bar.position, 0);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !sheet.visible);
        }

        function test_theUpdateCardFollowsTheUpdate() {
            const check = child("checkUpdateButton");
            verify(check.enabled);
            verify(!child("updateActions").visible);

            tabsFixture.setUpdate("downloading", 0.985);
            compare(child("updateSentence").text, "正在下载 Quillmere v2.0.0 更新包（99%）…");
            verify(!check.enabled);
            compare(child("updateProgress").value, 0.985);
            mouseClick(child("cancelDownloadButton"));
            verify(child("updateSentence").text.startsWith("检测到新版本 Quillmere v2.0.0"));
            verify(child("updateNowButton").visible);
            verify(check.enabled);

            mouseClick(child("downloadPageButton"));
            const opened = tabsFixture.opened();
            compare(opened[opened.length - 1], "https://updates.example/q.dmg");

            // An address that is not a web page is not handed to the desktop.
            tabsFixture.setUpdate("available", 0, "file:///etc/passwd");
            verify(!child("downloadPageButton").enabled);
            const count = tabsFixture.opened().length;
            mouseClick(child("downloadPageButton"));
            compare(tabsFixture.opened().length, count);

            tabsFixture.setUpdate("failed");
            verify(!child("updateActions").visible);
            compare(String(child("updateSentence").color), String(Theme.errorText));
        }

        // The notes loaded an image from another host (a tracking beacon):
        // they show their text as written, with links, and fetch nothing.
        function test_releaseNotesAreTextAndLinksAndFetchNothing() {
            const beacon = tabsFixture.startBeacon();
            verify(beacon.length > 0);
            tabsFixture.setUpdateNotes("修复若干问题。<img src=\"" + beacon + "/b.gif\">\n详见 https://updates.example/notes?a=1&b=2。");
            const notes = child("releaseNotesText");
            tryVerify(() => notes.visible && notes.height > 0);
            waitForRendering(notes);
            wait(1000);
            compare(tabsFixture.beaconRequests(), 0);
            tryVerify(() => notes.lineCount >= 2, 5000, "the line break stays");

            notes.linkActivated("https://updates.example/notes?a=1&b=2");
            const opened = tabsFixture.opened();
            compare(opened[opened.length - 1], "https://updates.example/notes?a=1&b=2");
            notes.linkActivated("file:///etc/passwd");
            compare(tabsFixture.opened().length, opened.length);
        }

        // Where nothing can be installed the download page is the offer, and
        // where no service is configured the card says so and checks nothing.
        function test_theUpdateCardOffersWhatWorksHere() {
            tabsFixture.setUpdateCapabilities(true, false);
            tabsFixture.setUpdate("available");
            verify(!child("updateNowButton").visible);
            verify(!child("downloadPageButton").visible);
            const page = child("downloadPagePrimaryButton");
            verify(page.visible);
            compare(page.text, "浏览器下载安装包");
            mouseClick(page);
            const opened = tabsFixture.opened();
            compare(opened[opened.length - 1], "https://updates.example/q.dmg");

            tabsFixture.setUpdateCapabilities(false, false);
            tabsFixture.setUpdate("idle");
            verify(child("updateSentence").text.startsWith("未配置更新服务"));
            verify(!child("checkUpdateButton").enabled);
        }

        function test_nothingOverlapsInEitherAppearance_data() {
            return [
                {tag: "idle light", update: "idle", dark: false},
                {tag: "available dark", update: "available", dark: true},
                {tag: "downloading light", update: "downloading", dark: false},
                {tag: "failed dark", update: "failed", dark: true},
                {tag: "download page only light", update: "available", dark: false, canInstall: false},
                {tag: "no service dark", update: "idle", dark: true, configured: false},
            ];
        }
        function test_nothingOverlapsInEitherAppearance(data) {
            fixture.setDark(data.dark);
            tabsFixture.setUpdateCapabilities(data.configured !== false, data.canInstall !== false);
            tabsFixture.setUpdate(data.update, 0.5);
            tryVerify(() => LayoutCheck.faults(tab).length === 0, 5000, LayoutCheck.faults(tab).join("\n"));
            // The narrowest settings window leaves 535 for the tab.
            root.width = 535;
            tryVerify(() => LayoutCheck.faults(tab).length === 0, 5000, LayoutCheck.faults(tab).join("\n"));
            root.width = 635;
        }
    }
}
