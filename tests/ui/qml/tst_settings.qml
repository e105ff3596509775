import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Settings
import "FocusChain.js" as FocusChain

Item {
    id: root
    width: 740
    height: 540

    SettingsCenterView {
        id: view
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

    TestCase {
        name: "SettingsFrame"
        when: windowShown

        function row(tab) {
            return findChild(view, "tabRow" + tab);
        }
        function detail() {
            return findChild(view, "settingsDetail").item;
        }

        // The sidebar in the smallest window, at the desktop's font and
        // (run again) at 120 and 144 dpi's: the workflow card is whole, in
        // view or once the sidebar is scrolled to it, and a tab row that
        // takes the focus is in sight.
        function test_theSidebarShowsItsCardWholeOrScrollsToIt() {
            const sidebar = findChild(view, "sidebar");
            const scroll = findChild(view, "sidebarScroll");
            const card = findChild(view, "workflowCard");
            const cardFault = () => {
                const top = card.mapToItem(sidebar, 0, 0).y;
                return top >= -0.5 && top + card.height <= sidebar.height + 0.5
                    ? "" : "the card spans " + top + ".." + (top + card.height) + " of " + sidebar.height;
            };
            if (cardFault() !== "") {
                verify(scroll.interactive, "the card is cut and the sidebar does not scroll");
                scroll.contentY = scroll.contentHeight - scroll.height;
            }
            tryVerify(() => cardFault() === "", 5000, cardFault());
            for (const tab of [StateEnums.Audio, StateEnums.General]) {
                row(tab).forceActiveFocus(Qt.TabFocusReason);
                tryVerify(() => FocusChain.outOfSight(row(tab), view) === "", 5000,
                          FocusChain.outOfSight(row(tab), view));
            }
            scroll.contentY = 0;
        }

        function test_sidebarSwitchesTabs() {
            fixture.setActiveTab(StateEnums.Audio);
            verify(row(StateEnums.Audio).selected);
            verify(String(detail()).startsWith("AudioSettingsTab"));
            mouseClick(row(StateEnums.AI));
            compare(testState.windows.activeSettingsTab, StateEnums.AI);
            verify(row(StateEnums.AI).selected);
            verify(!row(StateEnums.Audio).selected);
            verify(String(detail()).startsWith("AISettingsTab"));
            mouseClick(row(StateEnums.Domain));
            verify(String(detail()).startsWith("DomainConfigView"));
            mouseClick(row(StateEnums.General));
            verify(String(detail()).startsWith("GeneralSettingsTab"));
        }

        function test_aTabChosenElsewhereMovesTheSelection() {
            fixture.setActiveTab(StateEnums.Domain);
            verify(row(StateEnums.Domain).selected);
            verify(String(detail()).startsWith("DomainConfigView"));
            fixture.setActiveTab(StateEnums.Audio);
        }

        function test_domainRowCountsTermLines() {
            const count = findChild(row(StateEnums.Domain), "termCount");
            fixture.setUserTerms([]);
            verify(!count.visible);
            fixture.setUserTerms(["Kubernetes"]);
            verify(count.visible);
            compare(row(StateEnums.Domain).termCountText, "1");
            fixture.setUserTerms(["Kubernetes", "PostgreSQL: Postgres"]);
            compare(row(StateEnums.Domain).termCountText, "2");
            // Only the AI row has a dot; the general row has no mark.
            verify(findChild(row(StateEnums.AI), "readinessDot").visible);
            verify(!findChild(row(StateEnums.General), "readinessDot").visible);
            verify(!findChild(row(StateEnums.General), "termCount").visible);
            fixture.setUserTerms([]);
        }

        // This build ships no speech model: nothing the settings show on a
        // first run promises text out of the box or without a download.
        function test_noTextPromisesSpeechWithoutTheModelsDownload() {
            panelFixture.reset();
            panelFixture.useLocalEngine(false);
            const claims = ["开箱即用", "免配置", "内置离线模型", "默认内置离线", "即可离线出字"];
            for (const tab of [StateEnums.Audio, StateEnums.AI, StateEnums.Domain, StateEnums.General]) {
                fixture.setActiveTab(tab);
                waitForRendering(view);
                const texts = [];
                const walk = item => {
                    if (!item.visible)
                        return;
                    if (item.text !== undefined && typeof item.text === "string" && item.font !== undefined)
                        texts.push(item.text);
                    for (let i = 0; i < item.children.length; ++i)
                        walk(item.children[i]);
                };
                walk(view);
                verify(texts.length > 10);
                for (const text of texts) {
                    for (const claim of claims)
                        verify(text.indexOf(claim) < 0, "«" + text + "» on tab " + tab);
                }
            }
            fixture.setActiveTab(StateEnums.Audio);
            panelFixture.reset();
        }

        function test_sidebarKeepsItsWidthAtTheMinimum() {
            tryCompare(findChild(view, "sidebar"), "width", 204);
        }
    }
}
