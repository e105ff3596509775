import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quillmere.Components
import Quillmere.Panel
import Quillmere.Shell

// The transcript as users meet it, on the shared state: its rows, their
// hover tiles and menu, and the inline editor. A new panel for every test,
// in a host that, like the popup, takes the Esc no control inside used.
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

    // Puts text on the clipboard as a copy from another field does.
    TextEdit {
        id: clipboardSource
        visible: false
    }

    SignalSpy {
        id: resets
        target: testState.session.transcriptModel
        signalName: "modelReset"
    }

    TestCase {
        id: test
        name: "Transcript"
        when: windowShown

        property var panel: null
        readonly property var list: panel ? panel.split.transcript.list : null
        readonly property var coordinator: panel ? panel.hoverCoordinator : null

        function init() {
            panelFixture.reset();
            host.escapes = 0;
            host.forceActiveFocus();
            panel = createTemporaryObject(panelComponent, host);
            verify(panel);
            waitForRendering(panel);
        }

        function child(parentItem, name) {
            const found = findChild(parentItem, name);
            verify(found, "no item named " + name);
            return found;
        }

        // The list's entry of a line, once the list has laid it out.
        function entry(lineId) {
            let found = null;
            tryVerify(() => {
                list.forceLayout();
                const items = list.contentItem.children;
                for (let i = 0; i < items.length; ++i) {
                    if (items[i].lineId === lineId) {
                        found = items[i];
                        return true;
                    }
                }
                return false;
            }, 5000, "no row for " + lineId);
            return found;
        }
        function rowOf(lineId) {
            const item = entry(lineId);
            tryVerify(() => item.children[0].visible && item.children[0].height > 0);
            return item.children[0];
        }
        function editorOf(lineId) {
            const item = entry(lineId);
            tryVerify(() => item.children[1].item !== null, 5000, "no editor for " + lineId);
            return item.children[1].item;
        }
        function type(text) {
            for (const c of text)
                keyClick(c);
        }

        // Open, and its rows laid out.
        function waitForMenu(menu) {
            tryVerify(() => menu.opened && menu.count > 1 && menu.itemAt(menu.count - 1).y > 0);
        }
        function isEditing(lineId) {
            const item = entry(lineId);
            return item.children[1].item !== null;
        }

        function test_doubleClickOpensTheEditorButNotOnAPendingLine() {
            const plain = panelFixture.addLine("今天先看推理延迟。");
            const pending = panelFixture.addLine("这一句还在校准", "对方", true);
            const pendingRow = rowOf(pending);

            mouseDoubleClickSequence(pendingRow, 60, pendingRow.height / 2);
            wait(50);
            compare(panel.controller.editingLineID, "");
            compare(testState.session.notice, "该句正在等待 AI 修正确认，定稿后即可手动修改。");
            verify(!isEditing(pending));
            compare(panel.focusedEditingLineID, "");

            // A single click on the text does nothing.
            const row = rowOf(plain);
            mouseClick(row, 60, row.height / 2);
            wait(Qt.styleHints.mouseDoubleClickInterval + 50);
            compare(panel.controller.editingLineID, "");

            mouseDoubleClickSequence(row, 60, row.height / 2);
            compare(panel.controller.editingLineID, plain);
            const editor = editorOf(plain);
            tryVerify(() => editor.field.activeFocus);
            compare(editor.field.text, "今天先看推理延迟。");
            verify(child(panel, "editingBadge").visible);
        }

        function test_typingAndReturnSaveTheLine() {
            const id = panelFixture.addLine("我们用的是 Light M 做网关。");
            panelFixture.beginEdit(0);
            const editor = editorOf(id);
            tryVerify(() => editor.field.activeFocus);

            editor.field.selectAll();
            keyClick(Qt.Key_Delete);
            compare(testState.editing.draft, "");
            type("foo");
            compare(testState.editing.draft, "foo");
            verify(child(editor, "comparisonLine").visible);
            compare(child(editor, "comparisonLine").text, "原文对照：我们用的是 Light M 做网关。");

            // Each modifier breaks the line and keeps editing.
            for (const modifier of [Qt.ShiftModifier, Qt.AltModifier, Qt.ControlModifier]) {
                keyClick(Qt.Key_Return, modifier);
                compare(panel.controller.editingLineID, id);
            }
            type("bar");
            compare(testState.editing.draft, "foo\n\n\nbar");

            keyClick(Qt.Key_Return);
            compare(panel.controller.editingLineID, "");
            // The line breaks became single spaces; the recognised text is kept.
            compare(panelFixture.lineText(0), "foo bar");
            compare(panelFixture.lineOriginal(0), "我们用的是 Light M 做网关。");
            compare(testState.editing.draft, "");
            tryCompare(panel, "focusedEditingLineID", "");
            verify(child(rowOf(id), "statusBadge").visible);
            compare(child(rowOf(id), "statusBadge").text, "已改");

            // Keypad Enter saves as well.
            panelFixture.beginEdit(0);
            const again = editorOf(id);
            tryVerify(() => again.field.activeFocus);
            // Against the first recognised text, not the previous edit.
            verify(child(again, "comparisonLine").visible);
            compare(child(again, "comparisonLine").text, "原文对照：我们用的是 Light M 做网关。");
            keyClick(Qt.Key_End);
            type("!");
            keyClick(Qt.Key_Enter, Qt.KeypadModifier);
            compare(panel.controller.editingLineID, "");
            compare(panelFixture.lineText(0), "foo bar!");
            compare(host.escapes, 0);
        }

        function test_pastedLineBreaksStayInTheDraft() {
            const id = panelFixture.addLine("原来的一句。");
            panelFixture.beginEdit(0);
            const editor = editorOf(id);
            tryVerify(() => editor.field.activeFocus);
            clipboardSource.text = "第一行\n第二行";
            clipboardSource.selectAll();
            clipboardSource.copy();
            editor.field.selectAll();
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(testState.editing.draft, "第一行\n第二行");
            compare(panel.controller.editingLineID, id);
        }

        // A paste of megabytes took the window while the field laid it out:
        // it is cut to the room a line has, and the user is told.
        function test_aPasteOfMegabytesIsCutToTheRoomALineHas() {
            const id = panelFixture.addLine("原来的一句。");
            panelFixture.beginEdit(0);
            const editor = editorOf(id);
            tryVerify(() => editor.field.activeFocus);
            panelFixture.setClipboardText("长".repeat(3 * 1024 * 1024));
            keyClick(Qt.Key_End);
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(editor.field.length, LineEditorRules.draftLimit);
            verify(editor.field.text.startsWith("原来的一句。长长"));
            compare(testState.editing.draft, editor.field.text);
            compare(testState.session.notice, LineEditorRules.pasteCutNotice());

            // With no room left a paste inserts nothing; over a selection it
            // takes the selection's room.
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(editor.field.length, LineEditorRules.draftLimit);
            editor.field.selectAll();
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(editor.field.text, "长".repeat(LineEditorRules.draftLimit));
        }

        // A line of megabytes (another tool's session file, a recogniser
        // gone wrong) shows its start, cannot be edited in the panel, and
        // is copied whole.
        function test_aLineTooLongForThePanelShowsItsStartAndCopiesWhole() {
            const word = "a".repeat(4 * 1024 * 1024);
            const id = panelFixture.addLine(word);
            const row = rowOf(id);
            const body = child(row, "lineText");
            compare(body.text.length, LineEditorRules.draftLimit + 1);
            verify(body.text.endsWith("…"));
            verify(child(row, "cutNote").visible);
            compare(child(row, "cutNote").text, "仅显示前 2000 字（全文 4,194,304 字），右键「复制此句」可复制全文");

            // The list follows the line's end: that is where the pointer goes.
            mouseDoubleClickSequence(row, 60, row.height - 10);
            compare(panel.controller.editingLineID, "");
            compare(testState.session.notice, "该句超过 2000 字，过长无法在面板中修改；可右键「复制此句」取得全文。");

            const menu = panel.split.transcript.rowMenu;
            mouseClick(row, row.width - 10, row.height - 10, Qt.RightButton);
            waitForMenu(menu);
            mouseClick(menu.itemAt(1));
            tryVerify(() => !menu.visible);
            compare(panelFixture.copied().length, 1);
            compare(panelFixture.copied()[0].length, word.length);
        }

        function test_theDraftOutlivesItsEditorScrolledAway() {
            panelFixture.appendLines(60);
            tryVerify(() => list.contentHeight > 3 * list.height && list.atYEnd);
            const id = panelFixture.lineId(59);
            panelFixture.beginEdit(59);
            const editor = editorOf(id);
            tryVerify(() => editor.field.activeFocus);
            keyClick(Qt.Key_End);
            type("ok");
            const draft = testState.editing.draft;
            verify(draft.endsWith("ok"));

            const shown = () => {
                const items = list.contentItem.children;
                for (let i = 0; i < items.length; ++i) {
                    if (items[i].lineId === id)
                        return true;
                }
                return false;
            };
            mouseWheel(list, list.width / 2, list.height / 2, 0, 3000);
            tryVerify(() => !list.moving && !shown());
            mouseWheel(list, list.width / 2, list.height / 2, 0, -5000);
            tryVerify(() => !list.moving);
            compare(editorOf(id).field.text, draft);
            compare(testState.editing.draft, draft);
        }

        // Undo out of a text field takes back the line saved last, from the
        // panel's Ctrl+Z and from the tray's 编辑 › 撤销 alike.
        function test_undoTakesBackASavedEdit() {
            const id = panelFixture.addLine("原来的一句。");
            for (const undo of [() => keyClick(Qt.Key_Z, Qt.ControlModifier),
                                () => panelFixture.actions.trigger(WindowActions.Undo, root.Window.window)]) {
                panelFixture.beginEdit(0);
                const editor = editorOf(id);
                tryVerify(() => editor.field.activeFocus);
                editor.field.selectAll();
                type("edited");
                keyClick(Qt.Key_Return);
                compare(panelFixture.lineText(0), "edited");
                tryVerify(() => !isEditing(id));
                undo();
                compare(panelFixture.lineText(0), "原来的一句。");
                compare(panelFixture.lineOriginal(0), undefined);
            }
        }

        function test_escCancelsAndStaysInThePanel() {
            const id = panelFixture.addLine("原来的一句。");
            panelFixture.beginEdit(0);
            const editor = editorOf(id);
            tryVerify(() => editor.field.activeFocus);
            type("extra");
            verify(testState.editing.draft !== "原来的一句。");
            keyClick(Qt.Key_Escape);
            compare(panel.controller.editingLineID, "");
            compare(panelFixture.lineText(0), "原来的一句。");
            compare(panelFixture.lineOriginal(0), undefined);
            compare(host.escapes, 0);
            tryVerify(() => !isEditing(id));
            // The keyboard is the panel's again: the next Esc goes to the host.
            keyClick(Qt.Key_Escape);
            compare(host.escapes, 1);
        }

        function test_pills() {
            const edited = panelFixture.addLine("改过的句子", "", false, "最初识别的句子");
            const plain = panelFixture.addLine("第二句");

            // Without a recognised text to go back to there is no restore pill.
            panelFixture.beginEdit(1);
            let editor = editorOf(plain);
            verify(!child(editor, "restorePill").visible);
            compare(child(editor, "comparisonLine").visible, false);
            // Saving an emptied draft keeps the line and says so.
            tryVerify(() => editor.field.activeFocus);
            editor.field.selectAll();
            keyClick(Qt.Key_Delete);
            mousePress(child(editor, "savePill"));
            compare(panel.controller.editingLineID, "");
            compare(panelFixture.lineText(1), "第二句");
            compare(testState.session.notice, "修改内容不能为空，已保留原句（如需移除整句请右键选择「删除此句」）。");
            mouseRelease(root, 1, 1);

            panelFixture.beginEdit(1);
            editor = editorOf(plain);
            tryVerify(() => editor.field.activeFocus);
            type("edit");
            // The pill acts on the press.
            mousePress(child(editor, "cancelPill"));
            compare(panel.controller.editingLineID, "");
            compare(panelFixture.lineText(1), "第二句");
            mouseRelease(root, 1, 1);
            tryCompare(panel, "focusedEditingLineID", "");

            panelFixture.beginEdit(0);
            editor = editorOf(edited);
            verify(child(editor, "restorePill").visible);
            mousePress(child(editor, "restorePill"));
            mouseRelease(root, 1, 1);
            compare(panel.controller.editingLineID, "");
            compare(panelFixture.lineText(0), "最初识别的句子");
            compare(host.escapes, 0);
        }

        function test_hoverLightsTheTileUnderThePointer() {
            const plain = panelFixture.addLine("一句没改过的话");
            const edited = panelFixture.addLine("改过的句子", "我", false, "最初识别的句子");
            const pending = panelFixture.addLine("校准中", "", true);
            let row = rowOf(plain);
            const editTile = row.editTile;
            verify(editTile.visible);
            verify(!row.revertTile.visible);
            compare(editTile.parent.opacity, 0);

            mouseMove(row, 60, row.height / 2);
            compare(coordinator.activeLineID, plain);
            compare(coordinator.activeZone, TranscriptHoverCoordinator.Row);
            compare(editTile.parent.opacity, 1);
            verify(!editTile.highlighted);
            mouseMove(row, row.width - 10, row.height / 2);
            compare(coordinator.activeZone, TranscriptHoverCoordinator.EditButton);
            verify(editTile.highlighted);

            // The revert tile of an edited line, left of the pencil.
            row = rowOf(edited);
            verify(row.revertTile.visible);
            mouseMove(row, row.width - 35, row.height / 2);
            compare(coordinator.activeLineID, edited);
            compare(coordinator.activeZone, TranscriptHoverCoordinator.RevertButton);
            verify(row.revertTile.highlighted);
            verify(!row.editTile.highlighted);
            verify(!editTile.highlighted, "the row left behind is dark again");
            compare(editTile.parent.opacity, 0);

            // A pending line: no tint, no tiles, and its right edge is text.
            row = rowOf(pending);
            mouseMove(row, row.width - 10, row.height / 2);
            compare(coordinator.activeLineID, pending);
            compare(coordinator.activeZone, TranscriptHoverCoordinator.Row);
            verify(!row.editTile.parent.visible);
            mousePress(row, row.width - 10, row.height / 2);
            mouseRelease(row, row.width - 10, row.height / 2);
            compare(panel.controller.editingLineID, "");
            compare(child(row, "statusBadge").text, "AI校准中");

            // Leaving the list clears the hover.
            mouseMove(root, 180, 5);
            compare(coordinator.activeLineID, "");
        }

        function test_tilesActOnThePress() {
            const edited = panelFixture.addLine("改过的句子", "", false, "最初识别的句子");
            let row = rowOf(edited);
            mouseMove(row, row.width - 35, row.height / 2);
            mousePress(row, row.width - 35, row.height / 2);
            compare(panelFixture.lineText(0), "最初识别的句子");
            compare(testState.session.notice, "已恢复该句的原始转写内容。");
            mouseRelease(row, row.width - 35, row.height / 2);

            row = rowOf(edited);
            mousePress(row, row.width - 10, row.height / 2);
            compare(panel.controller.editingLineID, edited);
            mouseRelease(row, row.width - 10, row.height / 2);
            const editor = editorOf(edited);
            tryVerify(() => editor.field.activeFocus);
        }

        function test_hoverFollowsTheListScrollingUnderAStillPointer() {
            panelFixture.appendLines(60);
            tryVerify(() => list.contentHeight > 2 * list.height && list.atYEnd);
            // On a row, not in the spacing between two.
            let middle = list.height / 2;
            while (!list.itemAt(list.width / 2, list.contentY + middle) && middle < list.height / 2 + 10)
                middle += 1;
            const at = list.mapToItem(root, list.width / 2, middle);
            mouseMove(root, at.x, at.y);
            const before = coordinator.activeLineID;
            verify(before !== "");
            mouseWheel(root, at.x, at.y, 0, 240);
            tryVerify(() => !list.moving);
            tryVerify(() => coordinator.activeLineID !== "" && coordinator.activeLineID !== before);
        }

        function test_rightClickOpensTheMenuOfTheLinesState() {
            const plain = panelFixture.addLine("一句普通的话");
            const edited = panelFixture.addLine("改过的句子", "", false, "最初识别的句子");
            const pending = panelFixture.addLine("校准中的文字", "对方", true);
            const menu = panel.split.transcript.rowMenu;
            const titles = () => {
                let out = [];
                for (let i = 0; i < menu.count; ++i)
                    out.push(menu.itemAt(i).isSeparator ? "-" : menu.itemAt(i).text);
                return out;
            };
            const open = lineId => {
                const row = rowOf(lineId);
                mouseClick(row, row.width - 10, row.height / 2, Qt.RightButton);
                waitForMenu(menu);
            };
            const close = () => {
                keyClick(Qt.Key_Escape);
                tryVerify(() => !menu.visible);
            };

            open(plain);
            compare(titles(), ["编辑此句", "复制此句", "-", "删除此句（可撤销）"]);
            // A right click on the pencil opens the menu and edits nothing.
            compare(panel.controller.editingLineID, "");
            close();
            open(edited);
            compare(titles(), ["编辑此句", "恢复原始转写", "复制此句", "-", "删除此句（可撤销）"]);
            close();
            open(pending);
            compare(titles(), ["AI 修正确认中，定稿后可修改", "复制当前文本"]);
            verify(!menu.itemAt(0).enabled);
            mouseClick(menu.itemAt(1));
            tryVerify(() => !menu.visible);
            compare(panelFixture.copied(), ["校准中的文字"]);
            compare(testState.session.notice, "已复制该句转写到剪贴板。");
            compare(host.escapes, 0);

            open(edited);
            mouseClick(menu.itemAt(1));
            tryVerify(() => !menu.visible);
            compare(panelFixture.lineText(1), "最初识别的句子");

            open(plain);
            mouseClick(menu.itemAt(0));
            tryVerify(() => !menu.visible);
            compare(panel.controller.editingLineID, plain);
            const editor = editorOf(plain);
            tryVerify(() => editor.field.activeFocus);
        }

        function test_deleteThenUndoPutsTheLineBackInItsPlace() {
            for (const text of ["第一句", "第二句", "第三句"])
                panelFixture.addLine(text);
            const middle = panelFixture.lineId(1);
            const menu = panel.split.transcript.rowMenu;
            const row = rowOf(middle);
            mouseClick(row, 40, row.height / 2, Qt.RightButton);
            waitForMenu(menu);
            compare(menu.count, 4);
            mouseClick(menu.itemAt(3));
            tryVerify(() => !menu.visible);
            compare(testState.session.transcriptModel.count, 2);
            compare(panelFixture.lineText(1), "第三句");
            compare(list.count, 2);

            const undo = findChild(panel, "undoButton");
            tryVerify(() => undo && undo.visible);
            waitForRendering(panel);
            mouseClick(undo);
            compare(testState.session.transcriptModel.count, 3);
            compare(panelFixture.lineId(1), middle);
            compare(panelFixture.lineText(1), "第二句");
            verify(entry(middle).y > entry(panelFixture.lineId(0)).y);
            verify(entry(middle).y < entry(panelFixture.lineId(2)).y);
        }

        function test_atTheLineCapNewLinesStillComeIntoView() {
            panel.destroy();
            panelFixture.fillLines(20000);
            // A panel that opens over a full transcript starts at its end.
            panel = createTemporaryObject(panelComponent, host);
            waitForRendering(panel);
            tryVerify(() => list.count === 20000 && list.atYEnd);
            const last = entry(panelFixture.lineId(19999));
            resets.clear();
            // Longer than the lines they push out, so the end moves.
            for (let i = 0; i < 5; ++i)
                panelFixture.hear("新的一句，比被挤掉的旧句子长得多，在这个宽度下要折成好几行才能放下 " + i);
            // The oldest lines went one by one; what was on screen stayed.
            compare(testState.session.transcriptModel.count, 20000);
            compare(panelFixture.lineText(0), "第 6 句：推理服务的延迟与吞吐。");
            compare(resets.count, 0);
            compare(entry(panelFixture.lineId(19994)), last);
            tryVerify(() => list.atYEnd);
            verify(findChild(entry(panelFixture.lineId(19999)), "lineText").text.endsWith(" 4"));
        }

        function test_aGrowingTermPaneKeepsTheNewestLineInView() {
            // Lines that just fit: the list is at its end without scrolling.
            do {
                panelFixture.appendLines(1);
                list.forceLayout();
            } while (list.contentHeight < list.height - 40);
            verify(list.atYBeginning && list.atYEnd);
            panel.termsHeight = 250;
            tryVerify(() => list.contentHeight > list.height + 20);
            tryVerify(() => list.atYEnd);
            wait(50);
            verify(panel.transcriptFollow);
            verify(list.atYEnd);
        }

        function test_aGuideTallerThanThePanelShowsThatItScrolls() {
            panel.termsHeight = 420;
            tryVerify(() => list.contentHeight > list.height * 1.2);
            compare(list.count, 0);
            tryCompare(list.ScrollBar.vertical, "policy", ScrollBar.AlwaysOn);
            // While listening the short card fits, and the bar stays away.
            panelFixture.setPhase(StateEnums.Running);
            tryCompare(list.ScrollBar.vertical, "policy", ScrollBar.AsNeeded);
        }

        function test_keysScrollTheList() {
            panelFixture.appendLines(60);
            tryVerify(() => list.contentHeight > 3 * list.height && list.atYEnd);
            // A click on a row's text (not its tiles) hands the keys to the list.
            mouseClick(list, 80, list.height / 2);
            tryVerify(() => list.activeFocus);
            compare(list.ScrollBar.vertical.policy, ScrollBar.AlwaysOn);

            keyClick(Qt.Key_Home);
            tryVerify(() => list.atYBeginning);
            const page = list.height - 24;
            let before = list.contentY;
            keyClick(Qt.Key_PageDown);
            tryCompare(list, "contentY", before + page);
            keyClick(Qt.Key_PageDown);
            tryCompare(list, "contentY", before + 2 * page);
            keyClick(Qt.Key_PageUp);
            tryCompare(list, "contentY", before + page);
            // Past the start it stops at the start, not beyond.
            keyClick(Qt.Key_PageUp);
            keyClick(Qt.Key_PageUp);
            tryVerify(() => list.atYBeginning);
            keyClick(Qt.Key_End);
            tryVerify(() => list.atYEnd);
            // Back at the end the list follows new lines again.
            tryVerify(() => panel.transcriptFollow);
            keyClick(Qt.Key_PageDown);
            verify(list.atYEnd);
            compare(host.escapes, 0);
        }

        // The accent marks the microphone's side; every other speaker a file
        // names is shown as it is, in the neutral look.
        function test_speakerBadgeTellsTheLocalSideApart() {
            const cases = [["我", true, true], ["对方", true, false], ["主持人", true, false], ["", false, false]];
            for (const [speaker, shown, isSelf] of cases) {
                const badge = child(rowOf(panelFixture.addLine("一句", speaker)), "speakerBadge");
                compare(badge.visible, shown, speaker);
                compare(badge.isSelf, isSelf, speaker);
                if (shown)
                    compare(child(badge, "speakerText").text, speaker);
            }
        }

        // The text being recognised grows under the last line: a list at its
        // end keeps it in view.
        function test_aGrowingInterimLineStaysInView() {
            panelFixture.appendLines(60);
            tryVerify(() => list.contentHeight > 3 * list.height && list.atYEnd);
            panelFixture.setPhase(StateEnums.Running);
            // The panel settles into its running layout first, as it has long
            // before anything is recognised: the list keeps its size and place
            // from one look to the next.
            let shape = "";
            tryVerify(() => {
                waitForItemPolished(panel);
                const now = [list.height, list.contentHeight, list.contentY].join();
                const settled = now === shape && !list.moving;
                shape = now;
                return settled;
            });
            verify(list.atYEnd);
            const said = "下一步我们看一下显存占用和批大小的关系，再对比一下长上下文时的吞吐，最后看看首字延迟有没有变化。";
            panelFixture.setInterim(said + said + said);
            tryVerify(() => child(panel, "interimLine").height > 60, 2000, "the line wraps over several rows");
            tryVerify(() => list.atYEnd, 2000, "the list follows the growing line");
            panelFixture.setInterim("");
            panelFixture.setPhase(StateEnums.Idle);
        }

        function test_headerAndInterimLine() {
            verify(child(panel, "onboardingGuide").visible);
            verify(!child(panel, "lineCount").visible);
            verify(child(panel, "remoteEngineBadge").visible);
            panelFixture.useLocalEngine(true);
            verify(!child(panel, "remoteEngineBadge").visible);

            panelFixture.setPhase(StateEnums.Running);
            verify(child(panel, "listeningPlaceholder").visible);
            panelFixture.setInterim("下一步我们看一下显存");
            const interim = child(panel, "interimLine");
            verify(interim.visible);
            verify(interim.font.italic);
            tryVerify(() => !child(panel, "listeningPlaceholder").visible || list.headerItem.height === 0);
            compare(list.headerItem.height, 0);

            panelFixture.addLine("一句");
            compare(child(panel, "lineCount").text, "1 句");
            panelFixture.setInterim("");
            verify(!interim.visible);
            panelFixture.setPhase(StateEnums.Idle);
        }
    }
}
