import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Panel

// The history browser as users meet it: opened from the toolbar over saved
// sessions on disk, searched, and its rows opened, renamed, copied,
// exported and deleted.
Item {
    id: root
    width: 360
    height: 520

    Item {
        id: host
        property int escapes: 0
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: escapes += 1
    }

    Component {
        id: panelComponent
        PanelView {
            anchors.fill: parent
            controller: panelFixture.newController()
            fillsWindow: false
        }
    }

    TestCase {
        id: test
        name: "HistoryBrowser"
        when: windowShown

        property var panel: null
        property var popup: null

        function init() {
            panelFixture.reset();
            host.escapes = 0;
            host.forceActiveFocus();
            panel = createTemporaryObject(panelComponent, host);
            verify(panel);
            popup = findChild(panel, "historyPopup");
            waitForRendering(panel);
        }

        function child(name) {
            const found = findChild(popup.contentItem, name);
            verify(found, "no item named " + name);
            return found;
        }

        function openBrowser() {
            mouseClick(findChild(panel, "historyButton"));
            tryVerify(() => popup.opened);
            settleLayout();
            return popup.contentItem;
        }
        // A click aims at where a row is; a browser still laying out its
        // list moves the rows after they were found.
        function settleLayout() {
            let height = -1;
            tryVerify(() => {
                waitForItemPolished(popup.contentItem);
                const settled = popup.height === height;
                height = popup.height;
                return settled;
            });
        }

        // The rows the list shows, top to bottom, as their titles.
        function rowTitles() {
            const list = child("historyList");
            if (!list.visible)
                return [];
            list.forceLayout();
            let rows = [];
            const items = list.contentItem.children;
            for (let i = 0; i < items.length; ++i) {
                if (items[i].sessionId !== undefined && items[i].visible)
                    rows.push(items[i]);
            }
            rows.sort((a, b) => a.y - b.y);
            return rows.map(row => findChild(row, "sessionTitle").text);
        }
        function rowOf(title) {
            const list = child("historyList");
            let found = null;
            tryVerify(() => {
                list.forceLayout();
                const items = list.contentItem.children;
                for (let i = 0; i < items.length; ++i) {
                    if (items[i].sessionId !== undefined && findChild(items[i], "sessionTitle").text === title) {
                        found = items[i];
                        return true;
                    }
                }
                return false;
            }, 2000, "no row " + title);
            return found;
        }
        function chooseFromMenu(row, title) {
            settleLayout();
            mouseClick(findChild(row, "sessionMenuButton"));
            const menu = child("historyRowMenu");
            tryVerify(() => menu.opened && menu.count > 1 && menu.itemAt(menu.count - 1).y > 0);
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).text === title) {
                    const item = menu.itemAt(i);
                    if (item.enabled) {
                        mouseClick(item);
                        tryVerify(() => !menu.visible);
                    }
                    return item;
                }
            }
            fail("no menu row " + title);
        }
        function type(text) {
            for (const c of text)
                keyClick(c);
        }

        function test_noSessions() {
            verify(panelFixture.saveSessions([]));
            openBrowser();
            compare(child("historyHeader").text, "历史会话（0）");
            verify(!child("historySearch").visible);
            verify(!child("historyList").visible);
            compare(child("historyMessage").text,
                    "还没有历史存档。录音内容会自动草稿保护，点顶栏「新会话」或退出应用时自动归档到这里。");
        }

        // Opened while the start-up read runs, the browser says it is
        // reading, not that there is nothing; the list shows once read, and
        // a read still adding sessions says so beside the count, as does a
        // search index that does not hold every session yet.
        function test_openedWhileTheHistoryIsRead() {
            verify(panelFixture.saveSessions([]));
            panelFixture.setHistoryLoading(true);
            // Shown without the toolbar's own read, which would end at once
            // on an empty folder.
            panel.showHistory = true;
            tryVerify(() => popup.opened);
            compare(child("historyHeader").text, "历史会话（0）");
            verify(!child("historySearch").visible);
            compare(child("historyMessage").text, "正在读取历史存档…");
            verify(!child("historyLoading").visible);

            verify(panelFixture.saveSessions([{ title: "周会", line: "第一句。" }, { title: "评审", line: "第二句。" }]));
            tryCompare(child("historyHeader"), "text", "历史会话（2）");
            verify(!child("historyMessage").visible);
            compare(rowTitles(), ["周会", "评审"]);
            verify(!child("historyLoading").visible);

            panelFixture.setHistoryLoading(true);
            verify(child("historyLoading").visible);
            compare(child("historyLoading").text, "正在读取历史存档…");
            panelFixture.setHistoryLoading(false);
            verify(!child("historyLoading").visible);

            panelFixture.setUnindexed(2);
            verify(child("historyLoading").visible);
            compare(child("historyLoading").text, "正在为 2 个会话建立搜索索引…");
            panelFixture.setUnindexed(0);
            verify(!child("historyLoading").visible);
        }

        function test_searchNarrowsTheListAndKeepsTheTotal() {
            verify(panelFixture.saveSessions([
                { title: "API 网关周会", line: "先过一下延迟。" },
                { line: "关于 Kafka 分区的讨论", term: "ISR" },
                { title: "产品评审", line: "下一版的交互稿。" }
            ]));
            openBrowser();
            compare(child("historyHeader").text, "历史会话（3）");
            compare(rowTitles(), ["API 网关周会", "关于 Kafka 分区的讨论", "产品评审"]);
            const first = rowOf("API 网关周会");
            compare(findChild(first, "sessionCounts").text, "1 句 · 0 术语");
            verify(findChild(first, "sessionDate").text.endsWith(" · 系统音频"));

            const search = child("historySearch");
            mouseClick(search);
            type("  api ");
            compare(panel.historyQuery, "  api ");
            // The index answers on the search's thread.
            tryVerify(() => rowTitles().join("|") === "API 网关周会");
            compare(child("historyHeader").text, "历史会话（3）");

            // A term name alone finds its session.
            search.selectAll();
            type("isr");
            tryVerify(() => rowTitles().join("|") === "关于 Kafka 分区的讨论");

            search.selectAll();
            type(" zz ");
            tryVerify(() => rowTitles().length === 0);
            verify(child("historyMessage").visible);
            // Lines are searched on a worker; until it ends, the browser
            // says it searches rather than that nothing matched.
            tryCompare(child("historyMessage"), "text", "没有匹配「 zz 」的历史会话。");

            // The search outlives the popover.
            keyClick(Qt.Key_Escape);
            tryVerify(() => !popup.visible);
            compare(host.escapes, 0);
            openBrowser();
            compare(child("historySearch").text, " zz ");
            compare(rowTitles(), []);
        }

        function test_clickOpensTheSessionAndCloses() {
            verify(panelFixture.saveSessions([{ title: "周会", line: "第一句。" }, { title: "评审", line: "第二句。" }]));
            openBrowser();
            mouseClick(findChild(rowOf("评审"), "openSession"));
            tryVerify(() => panelFixture.viewingTitle() === "评审", 2000, "the session opens once read");
            tryVerify(() => !popup.visible);
            verify(!panel.showHistory);
            compare(testState.session.transcriptModel.count, 1);
        }

        // Opening a saved session whose one line was megabytes of one word
        // blocked the panel for minutes (4 MB: no answer at all); it opens
        // and shows the line's start, the whole line kept. How fast is the
        // history bench's to tell (BM_OpenALongLine).
        function test_aSessionWithAFourMegabyteLineOpens() {
            const word = "a".repeat(4 * 1024 * 1024);
            verify(panelFixture.saveSessions([{ title: "长句", line: word }]));
            openBrowser();
            mouseClick(findChild(rowOf("长句"), "openSession"));
            tryVerify(() => panelFixture.viewingTitle() === "长句", 30000, "the session opens once read");
            tryVerify(() => !popup.visible);
            const list = panel.split.transcript.list;
            let body = null;
            tryVerify(() => {
                list.forceLayout();
                body = findChild(list.contentItem, "lineText");
                return body !== null && body.height > 0;
            }, 30000, "the line is laid out");
            waitForRendering(panel);
            compare(body.text.length, 2001);
            verify(body.text.endsWith("…"));
            compare(panelFixture.lineText(0).length, word.length);
        }

        function test_renameInPlace() {
            verify(panelFixture.saveSessions([{ line: "关于 Kafka 分区的讨论" }, { title: "产品评审", line: "交互稿。" }]));
            openBrowser();
            chooseFromMenu(rowOf("关于 Kafka 分区的讨论"), "重命名…");
            verify(popup.opened, "renaming keeps the browser open");
            const field = findChild(rowOf("关于 Kafka 分区的讨论"), "renameField");
            tryVerify(() => field.visible && field.activeFocus);
            // Untitled: the field starts from the display title.
            compare(field.text, "关于 Kafka 分区的讨论");
            field.selectAll();
            type("Kafka");
            keyClick(Qt.Key_Return);
            tryCompare(panel, "renamingSessionID", "");
            tryVerify(() => rowTitles().join() === "Kafka,产品评审");
            compare(panelFixture.storedTitles(), ["Kafka", "产品评审"]);

            // A blank name removes the title; "保存" commits too.
            const second = rowOf("产品评审");
            chooseFromMenu(second, "重命名…");
            const secondField = findChild(second, "renameField");
            tryVerify(() => secondField.visible && secondField.activeFocus);
            compare(secondField.text, "产品评审");
            secondField.selectAll();
            type("   ");
            mouseClick(findChild(second, "saveRename"));
            tryVerify(() => rowTitles().join() === "Kafka,交互稿。");
            compare(panelFixture.storedTitles(), ["Kafka", "(none)"]);
            verify(popup.opened);
        }

        function test_anUnfinishedRenameComesBack() {
            verify(panelFixture.saveSessions([{ title: "周会", line: "第一句。" }]));
            openBrowser();
            chooseFromMenu(rowOf("周会"), "重命名…");
            tryVerify(() => child("renameField").activeFocus);
            type("X");
            keyClick(Qt.Key_Escape);
            tryVerify(() => !popup.visible);
            openBrowser();
            compare(child("renameField").text, "周会X");
            verify(child("renameField").visible);
        }

        function test_deleteKeepsTheBrowserOpen() {
            verify(panelFixture.saveSessions([{ title: "周会", line: "第一句。" }, { title: "评审", line: "第二句。" }]));
            openBrowser();
            chooseFromMenu(rowOf("周会"), "删除此会话");
            tryVerify(() => rowTitles().join() === "评审");
            compare(child("historyHeader").text, "历史会话（1）");
            verify(popup.opened);
            compare(panelFixture.storedTitles(), ["评审"]);

            // The session shown read-only goes from the panel with it.
            mouseClick(findChild(rowOf("评审"), "openSession"));
            tryVerify(() => panelFixture.viewingTitle() === "评审", 2000, "the session opens once read");
            tryVerify(() => !popup.visible);
            openBrowser();
            chooseFromMenu(rowOf("评审"), "删除此会话");
            tryVerify(() => child("historyMessage").visible);
            compare(panelFixture.viewingTitle(), "");
            compare(child("historyHeader").text, "历史会话（0）");
            verify(popup.opened);
        }

        // With the history folder a link, a delete or a rename is refused:
        // the browser says why above the list (the panel's notice, under
        // the popover, says it too), the rows show what is stored, and the
        // message goes when put away or when the browser closes.
        function test_aRefusedDeleteOrRenameSaysWhyInTheBrowser() {
            verify(panelFixture.saveSessions([{ title: "周会", line: "第一句。" }, { title: "评审", line: "第二句。" }]));
            verify(panelFixture.linkSessionsFolder());
            openBrowser();
            const band = child("historyRefusal");
            const said = child("historyRefusalText");
            verify(!band.visible);

            chooseFromMenu(rowOf("周会"), "删除此会话");
            tryVerify(() => band.visible);
            verify(said.text.startsWith("未能删除历史会话「周会」："), said.text);
            verify(said.text.indexOf("是符号链接") > 0, said.text);
            compare(testState.session.notice, said.text);
            verify(popup.opened);
            settleLayout();
            compare(rowTitles(), ["周会", "评审"]);
            compare(panelFixture.storedTitles(), ["周会", "评审"]);
            // Read whole, inside the popover, over the list that stays.
            verify(!said.truncated);
            verify(said.lineCount >= 2);
            const inPopup = band.mapToItem(popup.contentItem, 0, 0);
            verify(inPopup.x >= 0 && inPopup.x + band.width <= popup.contentItem.width + 0.5);
            verify(child("historyList").visible);

            chooseFromMenu(rowOf("评审"), "重命名…");
            const field = findChild(rowOf("评审"), "renameField");
            tryVerify(() => field.visible && field.activeFocus);
            field.selectAll();
            type("Final");
            keyClick(Qt.Key_Return);
            tryCompare(panel, "renamingSessionID", "");
            tryVerify(() => said.text.startsWith("未能重命名历史会话「评审」："), 5000, said.text);
            settleLayout();
            compare(rowTitles(), ["周会", "评审"]);
            compare(panelFixture.storedTitles(), ["周会", "评审"]);

            mouseClick(child("dismissHistoryRefusal"));
            tryVerify(() => !band.visible);

            // Closing the browser puts it away too; the notice stays.
            chooseFromMenu(rowOf("周会"), "删除此会话");
            tryVerify(() => band.visible);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !popup.visible);
            verify(testState.session.notice.startsWith("未能删除历史会话「周会」："));
            openBrowser();
            verify(!child("historyRefusal").visible);
            compare(rowTitles(), ["周会", "评审"]);
        }

        function test_aLongHistoryScrollsUnderItsHeader() {
            let sessions = [];
            for (let i = 0; i < 14; ++i)
                sessions.push({ title: "会议 " + (i + 1), line: "第一句。" });
            verify(panelFixture.saveSessions(sessions));
            openBrowser();
            const list = child("historyList");
            tryCompare(list, "height", 350);
            tryVerify(() => list.contentHeight > 350, 5000, "the list's content is " + list.contentHeight + " high");
            const header = child("historyHeader");
            const headerY = header.mapToItem(null, 0, 0).y;
            mouseWheel(list, list.width / 2, list.height / 2, 0, -2000);
            tryVerify(() => list.atYEnd && !list.moving);
            compare(header.mapToItem(null, 0, 0).y, headerY);
            verify(rowTitles().includes("会议 14"));
        }

        function test_copyAndExportCloseTheBrowser() {
            verify(panelFixture.saveSessions([{ title: "周会", line: "第一句。" }, { title: "评审", line: "第二句。" }]));
            openBrowser();
            chooseFromMenu(rowOf("周会"), "复制为 Markdown");
            tryVerify(() => !popup.visible);
            tryVerify(() => panelFixture.copied().length === 1);
            verify(panelFixture.copied()[0].indexOf("第一句。") >= 0);

            // Exporting closes the browser first, then asks where to save
            // that session.
            openBrowser();
            chooseFromMenu(rowOf("评审"), "导出结构化 HTML 纪要…");
            tryVerify(() => !popup.visible);
            tryVerify(() => panelFixture.exportFilesAsked().length === 1);
            compare(panelFixture.exportFilesAsked(), ["Quillmere-2026-03-13-100000.html"]);

            // While an export runs the export row is greyed and does nothing.
            panelFixture.setExportRunning(true);
            openBrowser();
            const row = chooseFromMenu(rowOf("周会"), "导出结构化 HTML 纪要…");
            verify(!row.enabled);
            verify(popup.opened);
            keyClick(Qt.Key_Escape);
            panelFixture.setExportRunning(false);
        }
    }
}
