import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Panel
import Quillmere.Settings
import "FocusChain.js" as FocusChain

// The windows from the keyboard alone. For each window of the table Tab
// goes round its focus chain once: every control a pointer could use must
// be a stop (or inside one that takes its keys, like a list), each stop
// once, in reading order, with the kit's focus ring and a name for a
// screen reader, and Shift+Tab goes back round through the same stops in
// reverse; every later round, either way, is the same. Then the keys that
// move inside: the arrows in menus and lists, Esc closing the topmost
// thing, Return and Space acting.
Item {
    id: root
    width: 840
    height: 620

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
            width: 360
            height: 520
            controller: panelFixture.newController()
        }
    }
    Component {
        id: settingsComponent
        SettingsCenterView {
            anchors.fill: parent
            windows: testState.windows
            session: testState.session
            audioCapture: testState.audioCapture
            backends: testState.backends
            connectionTests: testState.connectionTests
            offlineModel: testState.offlineModel
            ollama: testState.ollama
            languageModel: testState.languageModel
            domain: testState.domain
            login: testState.login
            desktop: testState.desktop
            update: testState.update
        }
    }

    TestCase {
        id: test
        name: "Keyboard"
        when: windowShown

        property var view: null

        function init() {
            panelFixture.reset();
            engineFixture.reset();
            fixture.setActiveTab(StateEnums.Audio);
            host.escapes = 0;
            host.forceActiveFocus();
        }
        function cleanup() {
            fixture.setDark(false);
        }

        // The panel of the tray's popup, or filling a window of its own.
        function makePanel(detached) {
            view = createTemporaryObject(panelComponent, host, {fillsWindow: !!detached});
            verify(view);
            waitForRendering(view);
            host.forceActiveFocus();
            return view;
        }
        function makeSettings(tab) {
            fixture.setActiveTab(tab);
            view = createTemporaryObject(settingsComponent, host);
            verify(view);
            waitForRendering(view);
            host.forceActiveFocus();
            return view;
        }
        function child(name, under) {
            const found = findChild(under || view, name);
            verify(found, "no item named " + name);
            return found;
        }
        function focused() {
            return root.Window.activeFocusItem;
        }

        // Goes round the chain from where the focus is and fails with every
        // fault `check` finds in `region`; then back round it with
        // Shift+Tab, which must meet the same stops in reverse, each as
        // well shown.
        function verifyChain(region) {
            const faults = [];
            const seen = {rings: [], names: [], sights: []};
            const press = (key, into) => () => {
                keyClick(key, key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier);
                const item = focused();
                // A stop out of view is scrolled in first.
                waitForRendering(root);
                into.rings.push(FocusChain.ringsShowing(root.Window.contentItem));
                into.names.push(item && item.Accessible.name ? item.Accessible.name : "");
                into.sights.push(item ? FocusChain.outOfSight(item, region) : "");
            };
            const stops = FocusChain.walk(root.Window.window, press(Qt.Key_Tab, seen), faults);
            verify(stops.length > 0, "Tab reaches nothing");
            const all = faults.concat(FocusChain.check(region, stops, seen.rings, seen.names, seen.sights));
            verify(all.length === 0, all.join("\n"));

            const back = {rings: [], names: [], sights: []};
            const backFaults = [];
            const reversed = FocusChain.walkBack(root.Window.window, press(Qt.Key_Backtab, back), stops, backFaults);
            const shown = FocusChain.stopFaults(reversed, back.rings, back.names, back.sights);
            const allBack = backFaults.concat(shown.map(fault => "Shift+Tab: " + fault));
            verify(allBack.length === 0, allBack.join("\n"));

            // However many rounds follow, in either direction, each is the
            // first one again: nothing inside a list keeps the focus that
            // the next round into it would land on.
            const tab = () => keyClick(Qt.Key_Tab);
            const backtab = () => keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            const roundFaults = [];
            [false, false, true, true, false, true].every((backward, i) =>
                FocusChain.walkRound(root.Window.window, backward ? backtab : tab, stops, backward, i + 3, roundFaults));
            verify(roundFaults.length === 0, roundFaults.join("\n"));
            return stops;
        }

        function test_everyControlIsATabStopInReadingOrder_data() {
            return [
                {
                    tag: "panel, a running session with lines, cards and banners",
                    seed: () => {
                        panelFixture.setLlmReady(true);
                        panelFixture.appendLines(4);
                        panelFixture.addTerms(2);
                        panelFixture.setNotice("已复制 Markdown 到剪贴板。");
                        panelFixture.setDeletedLine(true);
                        panelFixture.announceUpdate("2.3.0");
                        panelFixture.setPhase(StateEnums.Running);
                    },
                    make: () => makePanel()
                },
                {
                    tag: "panel, first run: the model card, the guide, no AI",
                    seed: () => {
                        panelFixture.useLocalEngine(false);
                        panelFixture.setLlmReady(false);
                    },
                    make: () => makePanel()
                },
                {
                    tag: "panel, permissions, a failing start and a saved session being exported",
                    seed: () => {
                        panelFixture.setPhase(StateEnums.NeedsPermission);
                        panelFixture.setMicrophoneNeeded(true);
                        panelFixture.showSavedSession("周会");
                        panelFixture.setExportRunning(true);
                    },
                    make: () => makePanel()
                },
                {
                    tag: "detached window, a saved session with lines and cards",
                    seed: () => {
                        panelFixture.appendLines(3);
                        panelFixture.addTerms(1);
                        panelFixture.showSavedSession("周会");
                    },
                    make: () => makePanel(true)
                },
                {
                    tag: "panel, a line under edit",
                    seed: () => panelFixture.addLine("原来的一句。", "", false, "最初识别的一句。"),
                    make: () => {
                        makePanel();
                        verify(panelFixture.beginEdit(0));
                        tryVerify(() => focused() && focused().objectName === "lineEditorField");
                        return view;
                    }
                },
                {
                    tag: "audio tab, offline engine, model missing",
                    seed: () => panelFixture.useLocalEngine(false),
                    make: () => makeSettings(StateEnums.Audio)
                },
                {
                    tag: "audio tab, remote engine",
                    seed: () => {},
                    make: () => makeSettings(StateEnums.Audio)
                },
                {
                    tag: "AI tab, cloud",
                    seed: () => panelFixture.setLlmReady(true),
                    make: () => makeSettings(StateEnums.AI)
                },
                {
                    tag: "AI tab, Ollama with models",
                    seed: () => engineFixture.setOllama(true, ["qwen3.5:4b"], "qwen3.5:4b"),
                    make: () => makeSettings(StateEnums.AI)
                },
                {
                    tag: "domain tab, every section open",
                    seed: () => tabsFixture.setTerms(["Kubernetes", "PostgreSQL: Postgres, PG"]),
                    make: () => {
                        makeSettings(StateEnums.Domain);
                        const domain = findChild(view, "settingsDetail").item;
                        domain.draft.presetsExpanded = true;
                        domain.draft.promptExpanded = true;
                        domain.draft.vocabularyExpanded = true;
                        domain.draft.selectPreset(domain.draft.presetCards[0].id);
                        waitForRendering(view);
                        return view;
                    }
                },
                {
                    tag: "general tab",
                    seed: () => tabsFixture.setUpdate("available"),
                    make: () => makeSettings(StateEnums.General)
                }
            ];
        }

        function test_everyControlIsATabStopInReadingOrder(data) {
            data.seed();
            const region = data.make();
            verifyChain(region);
        }

        function test_theHistoryBrowserFromTheKeyboard() {
            verify(panelFixture.saveSessions([{title: "周会", line: "第一句。"}, {title: "评审", line: "第二句。"}]));
            makePanel();
            // Tab to the history button, Space opens the popover.
            let guard = 0;
            while (!(focused() && focused().objectName === "historyButton") && guard++ < 30)
                keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Space);
            const popup = child("historyPopup");
            tryVerify(() => popup.opened);
            const search = child("historySearch", popup.contentItem);
            // The search takes the typing as it opens, with its ring.
            tryVerify(() => search.activeFocus, 2000, "the search field has the focus");
            verify(child("focusRing", search).visible);
            keyClick(Qt.Key_A);
            compare(search.text, "a");
            keyClick(Qt.Key_Backspace);
            // Its chain: the search field and the list, and round again.
            const stops = verifyChain(popup.contentItem);
            compare(stops.map(stop => stop.objectName), ["historyList", "historySearch"]);
            // Down from the search reaches the first session; Return opens it.
            keyClick(Qt.Key_Down);
            const list = child("historyList", popup.contentItem);
            verify(list.activeFocus);
            compare(list.keyIndex, 0);
            // The session reached is what a screen reader reads.
            tryVerify(() => list.itemAtIndex(0).Accessible.focused);
            keyClick(Qt.Key_Down);
            compare(list.keyIndex, 1);
            const second = list.itemAtIndex(1).displayTitle;
            keyClick(Qt.Key_Up);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Return);
            tryVerify(() => panelFixture.viewingTitle() === second, 2000, "the session opens once read");
            tryVerify(() => !popup.visible);
            // The focus is back on the button that opened it.
            tryVerify(() => focused() && focused().objectName === "historyButton");
        }

        function test_menusOpenWalkAndCloseFromTheKeyboard() {
            makePanel();
            const pill = child("languagePill");
            pill.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            const menu = pill.menu;
            tryVerify(() => menu.opened && menu.count > 1);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            const highlighted = menu.currentIndex;
            verify(highlighted >= 0);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible);
            compare(host.escapes, 0, "Esc closed the menu, and nothing else");
            tryVerify(() => pill.activeFocus && pill.visualFocus);
            // Return chooses the row the arrows reached.
            const before = testState.session.language;
            keyClick(Qt.Key_Return);
            tryVerify(() => menu.opened);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Return);
            tryVerify(() => !menu.visible);
            verify(testState.session.language !== before, "the row the arrows reached was chosen");
            tryVerify(() => pill.activeFocus);
        }

        function test_theTranscriptAndTheTermsFromTheKeyboard() {
            panelFixture.appendLines(3);
            panelFixture.addTerm("KV Cache", "", "缓存。");
            makePanel();
            const list = view.split.transcript.list;
            list.forceActiveFocus(Qt.TabFocusReason);
            verify(list.keyboardFocus);
            compare(list.keyIndex, -1);
            keyClick(Qt.Key_Down);
            verify(list.keyIndex >= 0);
            const first = list.keyIndex;
            // The row reached is the reader's focus, and only that one.
            verify(list.itemAtIndex(first).Accessible.focused);
            keyClick(Qt.Key_Up);
            compare(list.keyIndex, Math.max(0, first - 1));
            verify(list.itemAtIndex(list.keyIndex).Accessible.focused);
            if (first !== list.keyIndex)
                verify(!list.itemAtIndex(first).Accessible.focused);
            // Return edits the line reached; Esc cancels and the list keeps
            // the keys, with its ring on the same line.
            const line = list.keyIndex;
            keyClick(Qt.Key_Return);
            compare(view.controller.editingLineID, panelFixture.lineId(line));
            tryVerify(() => focused() && focused().objectName === "lineEditorField");
            keyClick(Qt.Key_Escape);
            compare(view.controller.editingLineID, "");
            tryVerify(() => list.activeFocus);
            verify(list.showsKeyRow(line));
            compare(host.escapes, 0);
            // Back from an editor the arrows opened, Shift+Tab stops at the
            // list with one ring, round the open editor.
            keyClick(Qt.Key_Return);
            tryVerify(() => focused() && focused().objectName === "lineEditorField");
            for (let i = 0; i < 6 && focused() !== list; ++i)
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused(), list);
            waitForRendering(view);
            compare(FocusChain.ringsShowing(root.Window.contentItem), 1);
            verify(child("focusRing", list.itemAtIndex(line)).visible, "the ring is not round the editor");
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Escape);
            compare(view.controller.editingLineID, "");
            tryVerify(() => list.activeFocus);
            // The menu key opens the line's menu.
            keyClick(Qt.Key_Menu);
            const menu = view.split.transcript.rowMenu;
            tryVerify(() => menu.opened);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible);
            tryVerify(() => list.activeFocus);

            // The term list: Return adds the card reached to the term list.
            const terms = view.split.terms.list;
            terms.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Down);
            compare(terms.keyIndex, 0);
            keyClick(Qt.Key_Return);
            tryVerify(() => testState.domain.userTerms.indexOf("KV Cache") >= 0);

            // The handle between them moves with the arrows.
            // From below the cap, which the model card above leaves low.
            const handle = view.split.handle;
            view.termsHeight = 80;
            const before = view.termsHeight;
            handle.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Up);
            verify(view.termsHeight > before);
            keyClick(Qt.Key_Down);
            compare(view.termsHeight, before);
        }

        // A line the arrows reached that an end key scrolls out of sight, or
        // that goes with its session ("返回实时"), leaves the ring and the
        // reader's focus on the list, not on a row no one can see.
        function test_aLineReachedThatGoesLeavesTheRingOnTheList() {
            panelFixture.appendLines(30);
            makePanel();
            const list = view.split.transcript.list;
            const listRing = () => {
                waitForRendering(view);
                return focused() === list && FocusChain.ringsShowing(root.Window.contentItem) === 1
                    && list.keyIndex < 0;
            };
            list.forceActiveFocus(Qt.TabFocusReason);
            tryVerify(() => list.atYEnd);
            keyClick(Qt.Key_Up);
            const reached = list.keyIndex;
            verify(reached >= 0);
            verify(list.itemAtIndex(reached).Accessible.focused);
            // A line still in sight keeps the ring.
            keyClick(Qt.Key_End);
            compare(list.keyIndex, reached);
            keyClick(Qt.Key_Home);
            tryVerify(listRing, 2000, "after Home the ring is on line " + list.keyIndex + ", out of sight");
            // The arrows start again from the lines shown.
            keyClick(Qt.Key_Down);
            compare(list.keyIndex, 0);
            keyClick(Qt.Key_End);
            tryVerify(listRing, 2000, "after End the ring is on line " + list.keyIndex + ", out of sight");

            panelFixture.showSavedSession("周会");
            const back = child("backToLive");
            tryVerify(() => back.visible);
            list.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Up);
            verify(list.keyIndex >= 0);
            back.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            tryVerify(() => list.count === 0);
            tryVerify(listRing, 2000, "back to the live session the ring is on line " + list.keyIndex + ", gone");
        }

        // A settings control the keyboard reached stays in sight when the
        // column grows around it: the sample terms opened above their toggle.
        function test_aControlStaysInSightAsTheColumnGrows() {
            makeSettings(StateEnums.Domain);
            const toggle = child("samplePackToggle");
            toggle.forceActiveFocus(Qt.TabFocusReason);
            tryVerify(() => FocusChain.outOfSight(toggle, view) === "");
            keyClick(Qt.Key_Space);
            tryVerify(() => toggle.text === "收起");
            tryVerify(() => toggle.activeFocus && FocusChain.outOfSight(toggle, view) === "", 2000,
                      "the toggle is " + FocusChain.outOfSight(toggle, view));
        }

        function test_theEditorsPillsFromTheKeyboard() {
            panelFixture.addLine("原来的一句。", "", false, "最初识别的一句。");
            makePanel();
            verify(panelFixture.beginEdit(0));
            tryVerify(() => focused() && focused().objectName === "lineEditorField");
            // Tab leaves the field (no tab typed); Shift+Tab comes back to
            // the pills before it, and Space on one acts.
            const draft = testState.editing.draft;
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused().objectName, "savePill");
            compare(testState.editing.draft, draft);
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused().objectName, "cancelPill");
            // Esc from a pill cancels the edit, and goes no further.
            keyClick(Qt.Key_Escape);
            compare(view.controller.editingLineID, "");
            compare(host.escapes, 0);

            verify(panelFixture.beginEdit(0));
            tryVerify(() => focused() && focused().objectName === "lineEditorField");
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused().objectName, "restorePill");
            // Before the first pill the list itself, with its ring, and
            // Tab goes in again: the edit goes on.
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused().objectName, "transcriptList");
            verify(focused().keyboardFocus);
            compare(view.controller.editingLineID, panelFixture.lineId(0));
            keyClick(Qt.Key_Tab);
            compare(focused().objectName, "restorePill");
            keyClick(Qt.Key_Space);
            compare(panelFixture.lineText(0), "最初识别的一句。");
        }

        function test_theSidebarWalksItsTabsWithTheArrows() {
            makeSettings(StateEnums.Audio);
            const audio = child("tabRow" + StateEnums.Audio);
            audio.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Down);
            compare(testState.windows.activeSettingsTab, StateEnums.AI);
            verify(child("tabRow" + StateEnums.AI).activeFocus);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            compare(testState.windows.activeSettingsTab, StateEnums.General);
            keyClick(Qt.Key_Up);
            compare(testState.windows.activeSettingsTab, StateEnums.Domain);
            // Space and Return choose an option card reached with Tab.
            engineFixture.setDevices([["alsa_input.usb", "USB 麦克风"]]);
            fixture.setActiveTab(StateEnums.Audio);
            waitForRendering(view);
            const card = child("captureCard2");
            card.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            tryVerify(() => card.selected);
            const language = child("languageOption1");
            language.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Return);
            verify(language.selected);
        }

        function test_theFocusRingShowsInBothAppearances() {
            for (const dark of [false, true]) {
                fixture.setDark(dark);
                makeSettings(StateEnums.Audio);
                const card = child("captureCard0");
                card.forceActiveFocus(Qt.TabFocusReason);
                const ring = child("focusRing", card);
                verify(ring.visible);
                compare(ring.border.color, Theme.focusRing);
                // Drawn outside the card, clear of its own outline.
                tryVerify(() => ring.width > card.width && ring.height > card.height, 5000,
                          "the ring is inside the card");
                // A click does not leave a ring behind.
                mouseClick(child("captureCard1"));
                verify(!child("focusRing", child("captureCard1")).visible);
            }
        }
    }
}
