import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Panel

// The term pane as users meet it: its hint before any card, the cards with
// their expansion and the way into the term list, the header's count,
// fold and way to the term list settings.
Item {
    id: root
    width: 360
    height: 720

    Component {
        id: panelComponent
        PanelView {
            anchors.fill: parent
            controller: panelFixture.newController()
            fillsWindow: false
        }
    }

    TestCase {
        name: "TermCards"
        when: windowShown

        property var panel: null
        readonly property var list: panel ? panel.split.terms.list : null

        function init() {
            panelFixture.reset();
            root.height = 720;
            panel = createTemporaryObject(panelComponent, root);
            verify(panel);
            waitForRendering(panel);
        }

        function child(parentItem, name) {
            const found = findChild(parentItem, name);
            verify(found, "no item named " + name);
            return found;
        }

        // The laid-out cards, top to bottom.
        function cards() {
            let found = [];
            tryVerify(() => {
                list.forceLayout();
                found = [];
                const items = list.contentItem.children;
                for (let i = 0; i < items.length; ++i) {
                    if (items[i].term !== undefined && items[i].visible)
                        found.push(items[i].children[0]);
                }
                return found.length === list.count;
            });
            found.sort((a, b) => a.parent.y - b.parent.y);
            return found;
        }

        function test_hintBeforeAnyCard_data() {
            return [
                {
                    tag: "model ready",
                    ready: true,
                    hint: "讨论或播放含专业词汇、英文缩写的内容后，这里会自动弹出中文解释卡片。"
                },
                {
                    tag: "no model",
                    ready: false,
                    hint: "尚未连接 AI 解释模型。基础语音转文字不受影响；配置云端 API 或启动本地 Ollama 后将自动生成术语卡片。"
                }
            ];
        }
        function test_hintBeforeAnyCard(data) {
            panelFixture.setLlmReady(data.ready);
            compare(child(panel, "termsHint").text, data.hint);
            verify(child(panel, "termsHint").visible);
            verify(!child(panel, "termsCount").visible);
            const button = child(panel, "openAISettings");
            compare(button.visible, !data.ready);
            if (!data.ready) {
                mouseClick(button);
                verify(panelFixture.shellLog().includes("show settings ai"));
            }
        }

        function test_cardsShowTheirExpansionAndTheTermList() {
            // Room for every card.
            panel.termsHeight = 300;
            tryCompare(list, "height", 300);
            fixture.setUserTerms(["gpu", "LiteLLM <= Light M"]);
            panelFixture.addTerm("GPU", "gpu", "图形处理器。");
            panelFixture.addTerm("KV Cache", "Key-Value Cache", "缓存注意力的键值。");
            panelFixture.addTerm("Light M", "", "只在别名里出现的词。");
            panelFixture.addTerm("kv cache", "", "同一个词的另一张卡。");
            compare(child(panel, "termsCount").children[0].children[0].text, "4");
            verify(!child(panel, "termsHint").visible);

            const shown = cards();
            compare(shown.length, 4);
            // Expansion only where it says more than the term in other case.
            compare(shown.map(card => findChild(card, "expansionText").visible), [false, true, false, false]);
            compare(findChild(shown[1], "expansionText").text, "Key-Value Cache");
            // A canonical form in any case counts; an alias does not.
            compare(shown.map(card => findChild(card, "inUserTerms").visible), [true, false, false, false]);
            const add = findChild(shown[1], "addTermButton");
            compare(add.toolTip, "将「KV Cache」永久加入自定义术语词库");

            mouseClick(add);
            verify(testState.domain.userTerms.includes("KV Cache"));
            // Every card of that term changes at once.
            compare(shown.map(card => findChild(card, "inUserTerms").visible), [true, true, false, true]);
            verify(!findChild(shown[3], "addTermButton").visible);
        }

        // A card whose term and explanation are each a megabyte of one word
        // took the panel for minutes; it shows their first parts at once.
        function test_aMegabyteWordShowsOnlyItsStart() {
            panel.termsHeight = 300;
            tryCompare(list, "height", 300);
            const word = "w".repeat(1024 * 1024);
            panelFixture.addTerm(word, word, word);
            const card = cards()[0];
            waitForRendering(panel);
            const term = child(card, "termText");
            compare(term.text.length, 121);
            verify(term.text.endsWith("…"));
            compare(child(card, "expansionText").text, term.text);
            const explanation = child(card, "explanationText");
            compare(explanation.text.length, 2001);
            verify(explanation.text.endsWith("…"));
            tryVerify(() => card.height > 0 && card.height < list.height * 20, 5000, "the card is " + card.height + " high");
            // The card's term itself is kept whole (its "+ 词库" adds it all).
            compare(card.term.length, word.length);
        }

        function test_atTheCardCapANewCardStillComesIntoView() {
            panel.termsHeight = 300;
            tryCompare(list, "height", 300);
            panelFixture.addTerms(1500);
            tryVerify(() => list.count === 1500 && list.atYEnd);
            // Taller than the card it pushes out, so the end moves.
            panelFixture.explain("Kafka", "分布式消息队列，按分区保存有序的日志；生产者写入分区的末尾，消费者按偏移量读取，"
                                 + "副本之间由控制器协调主从切换，常用作服务之间的事件总线和数据管道。");
            compare(testState.session.termsModel.count, 1500);
            // The oldest card went and the new one is the last, in view.
            tryVerify(() => {
                list.forceLayout();
                const items = list.contentItem.children;
                let last = null;
                for (let i = 0; i < items.length; ++i) {
                    if (items[i].term !== undefined && items[i].visible && (!last || items[i].y > last.y))
                        last = items[i];
                }
                return list.atYEnd && last.term === "Kafka" && last.y + last.height <= list.contentY + list.height;
            });
        }

        function test_headerFoldsAndOpensTheTermList() {
            panelFixture.addTerms(2);
            const manage = child(panel, "manageTerms");
            verify(manage.visible);
            mouseClick(manage);
            verify(panelFixture.shellLog().includes("show settings domain"));

            // Folded: only the header; a click anywhere on it unfolds.
            const toggle = child(panel, "termsToggle");
            const body = child(panel, "termsBody");
            const open = body.height;
            const list = child(panel, "termsList");
            const listHeight = list.height;
            mouseClick(toggle, 10, toggle.height / 2);
            verify(!panel.termsExpanded);
            verify(!manage.visible);
            // It slides shut over a short while, the cards cut, not squeezed.
            verify(body.visible);
            tryVerify(() => body.height > 0 && body.height < open, 150);
            compare(list.height, listHeight);
            tryVerify(() => !body.visible, 1000);
            verify(child(panel, "termsCount").visible);
            mouseClick(toggle, toggle.width - 5, toggle.height / 2);
            verify(panel.termsExpanded);
            tryVerify(() => body.visible && body.height > 0 && body.height < open, 150);
            tryCompare(body, "height", open, 1000);
        }
    }
}
