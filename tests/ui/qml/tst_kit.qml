import QtQuick
import QtTest
import Quillmere.Components

Item {
    id: root
    width: 400
    height: 300

    PrimaryButton {
        id: primary
        text: "开始"
    }
    SecondaryButton {
        id: secondary
        y: 40
        text: "取消"
    }
    FlowLayout {
        id: flow
        y: 80
        width: 250
        horizontalSpacing: 8
        verticalSpacing: 6
        Repeater {
            id: chips
            model: 3
            Rectangle {
                implicitWidth: 100
                implicitHeight: 20
            }
        }
    }
    MenuPill {
        id: pill
        x: 20
        y: 150
        source: fixture.menu
        label: Rectangle {
            implicitWidth: 80
            implicitHeight: 22
        }
    }
    CompactDropdownButton {
        id: dropdown
        x: 20
        y: 200
        title: "系统音频"
        source: fixture.menu
    }

    TestCase {
        name: "Kit"
        when: windowShown

        function colorsEqual(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01
                    && Math.abs(a.a - b.a) < 0.01;
        }

        function test_primaryButtonStates() {
            primary.enabled = true;
            verify(colorsEqual(primary.background.color, Theme.primaryTint));
            mousePress(primary);
            tryVerify(() => primary.down);
            compare(Math.round(primary.background.color.a * 100), 82);
            mouseRelease(primary);
            primary.enabled = false;
            verify(colorsEqual(primary.background.color, Theme.neutralFill));
            verify(colorsEqual(primary.look.label, Theme.mutedText));
            primary.enabled = true;
        }

        function test_secondaryButtonKeepsItsFillWhenDisabled() {
            secondary.enabled = true;
            const fill = secondary.background.color;
            secondary.enabled = false;
            verify(colorsEqual(secondary.background.color, fill));
            compare(secondary.contentItem.opacity, 0.55);
            secondary.enabled = true;
            compare(secondary.contentItem.opacity, 1);
        }

        function test_buttonsFollowTheAppearance() {
            fixture.setDark(true);
            verify(colorsEqual(secondary.background.color, Qt.rgba(0.215, 0.228, 0.265, 1)));
            fixture.setDark(false);
            verify(colorsEqual(secondary.background.color, Qt.rgba(0.952, 0.958, 0.975, 1)));
        }

        function test_flowWrapsIntoRows() {
            tryCompare(flow, "implicitHeight", 46);
            const first = chips.itemAt(0), second = chips.itemAt(1), third = chips.itemAt(2);
            compare(Qt.point(first.x, first.y), Qt.point(0, 0));
            compare(Qt.point(second.x, second.y), Qt.point(108, 0));
            compare(Qt.point(third.x, third.y), Qt.point(0, 26));
            flow.width = 400;
            tryCompare(flow, "implicitHeight", 20);
            tryCompare(third, "x", 216);
            flow.width = 250;
        }

        function test_menuPillOpensItsRowsBelowItAndRunsTheChoice() {
            mousePress(pill, 10, 10);
            mouseRelease(pill, 10, 10);
            const menu = pill.menu;
            // Open, and laid out for its three rows.
            tryVerify(() => menu.opened && menu.height > 50);
            compare(menu.count, 3);
            // 4 px below the pill's bottom-left corner.
            compare(Math.round(menu.x), 0);
            compare(Math.round(menu.y), pill.height + 4);
            verify(menu.itemAt(0).indicator.visible);
            verify(!menu.itemAt(2).indicator.visible);
            verify(!menu.itemAt(1).enabled);
            const second = menu.itemAt(2);
            compare(second.text, "第二项");
            mouseClick(second);
            tryVerify(() => !menu.visible);
            compare(fixture.chosen, ["second"]);
        }

        function test_dropdownIsAsWideAsItsContentOrItsMinimum() {
            const natural = dropdown.implicitWidth;
            verify(natural > 40);
            dropdown.minWidth = 200;
            tryCompare(dropdown, "implicitWidth", 200);
            dropdown.minWidth = -1;
            tryCompare(dropdown, "implicitWidth", natural);
            // A long title is cut at the end when the button is narrower.
            dropdown.title = "一个非常非常非常长的麦克风设备名称（USB Audio Device）";
            dropdown.width = 120;
            const title = findChild(dropdown.label, "dropdownTitle");
            tryVerify(() => title.truncated, 5000, "the long title is not cut");
            dropdown.title = "系统音频";
        }
    }
}
