import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Panel
import Quillmere.Settings

// The windows as a screen reader is given them (Qt's accessibility tree,
// which the AT-SPI bridge hands on): every text a window shows can be
// read, in the settings window, on the term cards and in the licence
// sheet; the popups are named dialogs; options and toggles say whether
// they are checked.
Item {
    id: root
    width: 840
    height: 620

    Component {
        id: panelComponent
        PanelView {
            width: 360
            height: 520
            controller: panelFixture.newController()
            fillsWindow: false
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
        name: "Reader"
        when: windowShown

        property var view: null

        function init() {
            panelFixture.reset();
            engineFixture.reset();
            fixture.setActiveTab(StateEnums.Audio);
        }

        function makeSettings(tab) {
            fixture.setActiveTab(tab);
            view = createTemporaryObject(settingsComponent, root);
            verify(view);
            waitForRendering(view);
            return view;
        }
        function makePanel() {
            view = createTemporaryObject(panelComponent, root);
            verify(view);
            waitForRendering(view);
            return view;
        }
        function child(name, under) {
            const found = findChild(under || view, name);
            verify(found, "no item named " + name);
            return found;
        }
        function verifyEverythingRead(region, what) {
            // Texts that come with a layout settle first.
            waitForRendering(region);
            const unread = reader.unreadTexts(region);
            verify(unread.length === 0, `${what}: a reader cannot reach\n${unread.join("\n")}`);
        }

        function test_everyTextTheSettingsWindowShowsCanBeRead_data() {
            return [
                {tag: "audio, offline engine without its model", seed: () => panelFixture.useLocalEngine(false), tab: StateEnums.Audio},
                {tag: "audio, remote engine", seed: () => {}, tab: StateEnums.Audio},
                {tag: "AI, cloud", seed: () => panelFixture.setLlmReady(true), tab: StateEnums.AI},
                {tag: "AI, no Ollama running", seed: () => engineFixture.setOllama(false, [], ""), tab: StateEnums.AI},
                {tag: "AI, Ollama with models", seed: () => engineFixture.setOllama(true, ["qwen3.5:4b"], "qwen3.5:4b"), tab: StateEnums.AI},
                {tag: "domain, every section open", seed: () => tabsFixture.setTerms(["Kubernetes", "PostgreSQL: Postgres, PG"]),
                 tab: StateEnums.Domain, open: true},
                {tag: "general, no update service", seed: () => tabsFixture.setUpdateCapabilities(false, false), tab: StateEnums.General},
                {tag: "general, an update available", seed: () => tabsFixture.setUpdate("available"), tab: StateEnums.General}
            ];
        }

        function test_everyTextTheSettingsWindowShowsCanBeRead(data) {
            data.seed();
            makeSettings(data.tab);
            if (data.open) {
                const domain = child("settingsDetail").item;
                domain.draft.presetsExpanded = true;
                domain.draft.promptExpanded = true;
                domain.draft.vocabularyExpanded = true;
                domain.draft.selectPreset(domain.draft.presetCards[0].id);
            }
            verifyEverythingRead(view, data.tag);
        }

        function test_aTermCardReadsAsItsTermExpansionAndExplanation() {
            panelFixture.addTerm("KV Cache", "Key-Value Cache", "缓存注意力的键值，加快生成。");
            makePanel();
            const list = view.split.terms.list;
            tryVerify(() => list.count === 1 && list.itemAtIndex(0));
            verifyEverythingRead(list, "the term card");
            // The card is one row of the list, named after its term.
            const card = reader.node(list.itemAtIndex(0));
            verify(card.inTree);
            verify(card.name.indexOf("KV Cache") >= 0, card.name);
        }

        function test_theLicenceSheetIsANamedDialogWithItsText() {
            makeSettings(StateEnums.General);
            child("licencesButton").clicked();
            const sheet = child("licencesSheet");
            tryVerify(() => sheet.opened);
            const dialog = reader.node(sheet.contentItem.parent);
            compare(dialog.role, Accessible.Dialog);
            compare(dialog.name, "第三方开源软件许可声明");
            verify(dialog.inTree);
            verifyEverythingRead(sheet.contentItem, "the licence sheet");
            const text = reader.node(child("licenceText", sheet.contentItem));
            verify(text.inTree, "the licences' text is not in the tree");
        }

        function test_theHistoryPopoverIsANamedDialog() {
            verify(panelFixture.saveSessions([{title: "周会", line: "第一句。"}]));
            makePanel();
            mouseClick(child("historyButton"));
            const popup = child("historyPopup");
            tryVerify(() => popup.opened);
            const dialog = reader.node(popup.contentItem.parent);
            compare(dialog.role, Accessible.Dialog);
            compare(dialog.name, "历史会话");
            verifyEverythingRead(popup.contentItem, "the history popover");
        }

        function verifyChecked(item, checked) {
            const node = reader.node(item);
            verify(node.checkable, `${item.objectName || item} is not checkable for a reader`);
            compare(node.checked, checked, `${item.objectName || item} checked`);
        }

        function test_optionsAndTogglesSayWhetherTheyAreChecked() {
            engineFixture.setDevices([["alsa_input.usb", "USB 麦克风"]]);
            makeSettings(StateEnums.Audio);
            // The capture cards and the languages: the chosen one checked.
            for (const name of ["captureCard0", "captureCard1", "captureCard2", "languageOption0", "languageOption1"])
                verifyChecked(child(name), child(name).selected);
            // Choosing another moves the check, and a click on the chosen
            // one leaves it checked.
            const first = child("captureCard0").selected ? child("captureCard0") : child("captureCard2");
            const other = child("captureCard0").selected ? child("captureCard2") : child("captureCard0");
            first.clicked();
            verifyChecked(first, true);
            other.clicked();
            tryVerify(() => other.selected);
            verifyChecked(other, true);
            verifyChecked(first, false);
            mouseClick(other);
            verifyChecked(other, true);
            other.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            verifyChecked(other, true);

            fixture.setActiveTab(StateEnums.General);
            waitForRendering(view);
            for (let i = 0; i < 3; ++i) {
                const mode = findChild(view, "windowMode" + i);
                if (mode)
                    verifyChecked(mode, mode.selected);
            }

            // The terms pane's header opens and closes it, and says which:
            // what is shown, so folded for the banners reads as closed.
            makePanel();
            const toggle = child("termsToggle");
            const section = toggle.parent.parent;
            verify(section.hasOwnProperty("shownOpen"));
            verifyChecked(toggle, section.shownOpen);
            const before = section.shownOpen;
            mouseClick(toggle);
            tryVerify(() => section.shownOpen !== before);
            verifyChecked(toggle, section.shownOpen);
        }
    }
}
