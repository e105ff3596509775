import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Settings

Item {
    id: root
    width: 740
    height: 540

    SettingsCenterView {
        id: view
        anchors.fill: parent
        state: testState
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

        function test_sidebarSwitchesTabs() {
            fixture.setActiveTab(AppState.Audio);
            verify(row(AppState.Audio).selected);
            verify(String(detail()).startsWith("AudioSettingsTab"));
            mouseClick(row(AppState.AI));
            compare(testState.windows.activeSettingsTab, AppState.AI);
            verify(row(AppState.AI).selected);
            verify(!row(AppState.Audio).selected);
            verify(String(detail()).startsWith("AISettingsTab"));
            mouseClick(row(AppState.Domain));
            verify(String(detail()).startsWith("DomainConfigView"));
            mouseClick(row(AppState.General));
            verify(String(detail()).startsWith("GeneralSettingsTab"));
        }

        function test_aTabChosenElsewhereMovesTheSelection() {
            fixture.setActiveTab(AppState.Domain);
            verify(row(AppState.Domain).selected);
            verify(String(detail()).startsWith("DomainConfigView"));
            fixture.setActiveTab(AppState.Audio);
        }

        function test_domainRowCountsTermLines() {
            const count = findChild(row(AppState.Domain), "termCount");
            fixture.setUserTerms([]);
            verify(!count.visible);
            fixture.setUserTerms(["Kubernetes"]);
            verify(count.visible);
            compare(row(AppState.Domain).termCountText, "1");
            fixture.setUserTerms(["Kubernetes", "PostgreSQL: Postgres"]);
            compare(row(AppState.Domain).termCountText, "2");
            // Only the AI row has a dot; the general row has no mark.
            verify(findChild(row(AppState.AI), "readinessDot").visible);
            verify(!findChild(row(AppState.General), "readinessDot").visible);
            verify(!findChild(row(AppState.General), "termCount").visible);
            fixture.setUserTerms([]);
        }

        function test_sidebarKeepsItsWidthAtTheMinimum() {
            compare(findChild(view, "sidebar").width, 204);
        }
    }
}
