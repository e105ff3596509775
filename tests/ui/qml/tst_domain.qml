import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Settings
import "LayoutCheck.js" as LayoutCheck

Item {
    id: root
    width: 635
    // The presets' grid shows every card of a category: the tab is taller
    // than the settings window, which scrolls it.
    height: 1400

    // Stands in for the file dialogs: answers at once with what the test
    // prepared.
    QtObject {
        id: chooser
        property var importAnswer: []
        property var exportAnswer: ""
        property var proposed: ""
        function chooseImportFiles(done) {
            done(importAnswer);
        }
        function chooseExportFile(proposedFile, done) {
            proposed = proposedFile;
            done(exportAnswer);
        }
    }

    Component {
        id: tabComponent
        DomainConfigView {
            anchors.fill: parent
            domain: testState.domain
            session: testState.session
            desktop: testState.desktop
            fileChooser: chooser
        }
    }

    TestCase {
        name: "DomainTab"
        when: windowShown

        property var tab: null

        function open(scene, terms) {
            tabsFixture.setScene(scene);
            tabsFixture.setTerms(terms);
            tab = createTemporaryObject(tabComponent, root);
            verify(tab);
            waitForRendering(tab);
        }

        function child(name) {
            // Lets delegates replaced by a model change go first.
            wait(0);
            const item = findChild(tab, name);
            verify(item, name);
            return item;
        }

        // Types as keys, one character at a time.
        function type(text) {
            for (const c of text)
                keyClick(c);
        }

        function bannerText() {
            return child("statusBannerText").text;
        }

        function test_presetCardsAndSampleChips() {
            open("", []);
            mouseClick(child("presetCard_cloud_backend"));
            compare(tab.draft.presetSummary, "已启用：云原生与后端架构");
            verify(child("presetCard_cloud_backend").active);

            // Another category hides the card but keeps the detail.
            mouseClick(child("category2"));
            compare(findChild(tab, "presetCard_cloud_backend"), null);
            verify(child("presetCard_finance"));
            compare(tab.draft.presetDetail.id, "cloud_backend");
            mouseClick(child("category0"));

            mouseClick(child("importPackButton"));
            verify(bannerText().startsWith("已从「云原生与后端架构」导入 "));
            verify(child("removePackButton").visible);
            verify(!child("importPackButton").visible);
            verify(tab.draft.presetDetail.chips[0].added);

            // One chip out, and the import offers exactly that one.
            const entries = tab.draft.entryCount;
            mouseClick(child("sampleChip0"));
            compare(tab.draft.entryCount, entries - 1);
            compare(child("importPackButton").text, "全选导入（+1词）");
            verify(!tab.draft.presetDetail.chips[0].added);

            const toggle = child("samplePackToggle");
            verify(toggle.visible);
            compare(tab.draft.presetDetail.chips.length, 14);
            mouseClick(toggle);
            verify(tab.draft.presetDetail.chips.length > 14);
            compare(tab.draft.presetDetail.toggleLabel, "收起");

            verify(child("saveButton").enabled);
            compare(child("saveButton").text, "保存并生效");
        }

        // A control pressed from the keyboard that goes away (hidden, or made
        // anew with the chips) hands the focus, with its ring, to the one
        // that shows where it was.
        function test_theFocusStaysWhereTheKeysWere() {
            open("", []);
            mouseClick(child("presetCard_cloud_backend"));
            const keys = name => {
                const item = findChild(tab, name);
                return item !== null && item.visible && item.activeFocus && item.visualFocus;
            };
            const press = name => {
                child(name).forceActiveFocus(Qt.TabFocusReason);
                keyClick(Qt.Key_Space);
            };
            press("applySceneButton");
            tryVerify(() => !child("applySceneButton").visible);
            tryVerify(() => keys("overlaySceneButton") || keys("importPackButton"), 2000,
                      "the focus is left on the hidden 设为当前场景");
            press("importPackButton");
            tryVerify(() => keys("removePackButton"), 2000, "the focus is not on 移除本包词");
            press("sampleChip1");
            tryVerify(() => !tab.draft.presetDetail.chips[1].added);
            tryVerify(() => keys("sampleChip1"), 2000, "the focus is not on the chip made anew");
        }

        function test_aTermTypedWithItsAliasesBecomesAChip() {
            open("会议", ["Kubernetes"]);
            verify(!child("addTermButton").enabled);
            mouseClick(child("termInput"));
            type("vLLM");
            verify(child("addTermButton").enabled);
            // A pending term keeps the save button usable.
            verify(child("saveButton").enabled);
            compare(child("saveButton").text, "已同步生效");
            mouseClick(child("aliasInput"));
            type("v l l m");
            keyClick(Qt.Key_Return);
            verify(child("termChip_vllm"));
            compare(child("termInput").text, "");
            compare(child("aliasInput").text, "");
            compare(tab.draft.terms, ["Kubernetes", "vLLM <= v l l m"]);

            // A chip loads its entry back into the inputs; its cross removes it.
            mouseClick(findChild(child("termChip_vllm"), "entryButton"));
            compare(child("termInput").text, "vLLM");
            compare(child("aliasInput").text, "v l l m");
            mouseClick(findChild(child("termChip_kubernetes"), "removeEntryButton"));
            compare(tab.draft.terms, ["vLLM <= v l l m"]);
        }

        function test_theSearchBoxFiltersTheChips() {
            open("", ["LiteLLM", "ChatGPT <= chat gee pee tee", "Qwen", "vLLM", "SGLang", "Kubernetes"]);
            const box = child("searchBox");
            verify(box.visible);
            mouseClick(child("searchField"));
            type("llm");
            verify(child("termChip_litellm"));
            verify(child("termChip_vllm"));
            compare(findChild(tab, "termChip_qwen"), null);
            type("zz");
            compare(child("termListPlaceholder").text, "未找到匹配「llmzz」的术语。");
            mouseClick(child("clearSearchButton"));
            compare(tab.draft.termSearchQuery, "");
            verify(child("termChip_qwen"));
        }

        function test_importAndExportGoThroughTheChooser() {
            open("", []);
            verify(!child("exportButton").enabled);
            chooser.importAnswer = [tabsFixture.writeFile("a.txt", "ChatGPT <= 拆特\n"),
                                    tabsFixture.writeFile("b.csv", "chatgpt <= 恰特\nGPT-4o, Claude；Gemini\n")];
            mouseClick(child("importButton"));
            tryVerify(() => !tab.draft.importing);
            compare(bannerText(), "已成功导入并合并词表（新增 4 词，共 4 词）");
            compare(tab.draft.terms, ["ChatGPT <= 拆特, 恰特", "GPT-4o", "Claude", "Gemini"]);

            chooser.exportAnswer = tabsFixture.fileURL("导出.txt");
            mouseClick(child("exportButton"));
            verify(String(chooser.proposed).endsWith("/Quillmere-术语词库.txt"));
            compare(tabsFixture.readFile(chooser.exportAnswer),
                    "# Quillmere 自定义专业术语与同音纠错词库\n" +
                    "# 一行一条；支持「标准词 <= 误识词1, 误识词2」语法\n" +
                    "ChatGPT <= 拆特, 恰特\nGPT-4o\nClaude\nGemini\n");
            compare(bannerText(), "词表已导出至 导出.txt");

            chooser.importAnswer = [tabsFixture.writeFile("binary.dat", "\u0000\u0001")];
            mouseClick(child("importButton"));
            tryVerify(() => !tab.draft.importing);
            compare(bannerText(), "「binary.dat」不是 UTF-8 编码的文本文件，未导入");
        }

        function test_anImportReadAfterTheTabIsLeftWaitsForItsReturn() {
            open("", ["Kubernetes"]);
            tabsFixture.holdImports();
            chooser.importAnswer = [tabsFixture.writeFile("late.txt", "vLLM\nQwen\n")];
            mouseClick(child("importButton"));
            verify(tab.draft.importing);
            // The tab goes (with its draft) while the file is still read.
            tab.destroy();
            tab = null;
            wait(0);
            tabsFixture.releaseImports();
            tryCompare(testState.session, "notice", "离开「行业与词库」后，导入的词表文件才读取完毕（2 词），尚未加入词库；" +
                                            "重新打开设置中的「行业与词库」即可查看并保存。");
            compare(testState.domain.userTerms, ["Kubernetes"]);

            tab = createTemporaryObject(tabComponent, root);
            waitForRendering(tab);
            compare(bannerText(), "已成功导入并合并词表（新增 2 词，共 3 词）");
            compare(tab.draft.terms, ["Kubernetes", "vLLM", "Qwen"]);
            verify(child("saveButton").enabled);
        }

        function test_openingTheFileSavesTheDraftAndOpensIt() {
            open("", ["Kubernetes"]);
            mouseClick(child("termInput"));
            type("Qwen");
            mouseClick(child("openFileButton"));
            compare(testState.domain.userTerms, ["Kubernetes", "Qwen"]);
            const opened = tabsFixture.opened();
            compare(opened[opened.length - 1], tabsFixture.termsFileURL());
        }

        function test_leavingTheTabSavesTheDraft() {
            open("", ["Kubernetes"]);
            mouseClick(child("termInput"));
            type("Claude");
            tab.destroy();
            tryCompare(testState.domain, "userTerms", ["Kubernetes", "Claude"]);
        }

        function test_sectionsOpenAndClose() {
            open("会议背景", []);
            // A scene text closes section 1; section 2 starts closed, 3 open.
            verify(!tab.draft.presetsExpanded);
            verify(!findChild(tab, "presetGrid").visible);
            mouseClick(findChild(child("sceneSection"), "sectionHeader"));
            verify(tab.draft.promptExpanded);
            verify(child("sceneEditor").visible);
            compare(child("sceneEditor").text, "会议背景");
            mouseClick(child("clearSceneButton"));
            compare(child("sceneEditor").text, "");
            compare(tab.draft.sceneSummary, "未填写（可选）");
        }

        function test_nothingOverlapsInEitherAppearance_data() {
            return [{tag: "light", dark: false}, {tag: "dark", dark: true}];
        }
        function test_nothingOverlapsInEitherAppearance(data) {
            fixture.setDark(data.dark);
            open("", ["LiteLLM <= Light M", "ChatGPT", "Qwen", "vLLM", "SGLang", "Kubernetes"]);
            tab.draft.promptExpanded = true;
            tab.draft.chipListExpanded = true;
            tab.draft.importPresetTerms("ai");
            for (const width of [635, 535]) {
                root.width = width;
                tryVerify(() => LayoutCheck.faults(tab).length === 0, 5000,
                          width + ": " + LayoutCheck.faults(tab).join("\n"));
            }
            root.width = 635;
            fixture.setDark(false);
        }
    }
}
