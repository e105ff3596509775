// The shell's rules, reached without a window: placement, tray clicks,
// titles, the glyph's pixels, the menu commands and the start-up checks.
#include "support/QtPrinters.h"
#include "ui/settings/SettingsTabs.h"
#include "ui/shell/Placement.h"
#include "ui/shell/ProgramStart.h"
#include "ui/shell/StatusGlyph.h"
#include "ui/shell/TrayClick.h"
#include "ui/shell/WindowActions.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QMap>
#include <QPainter>

namespace {

// The area spans x 0 to 1279 and y 0 to 799, so the bottom-right pointer in the cases below is
// (1279, 799), not (1280, 800).
const QRect screen(0, 0, 1280, 800);
const QSize popup(360, 520);

// Each row gives the popup's expected top-left corner. The numbers follow one pattern: centre on
// the icon, leave 4 pixels below or above it, then push the result into the available area. In the
// first row the integer centre of 600..621 is 610, less half of 360 makes 430, and 2 + 22 + 4
// makes 28.
TEST(PopupPlacement, UnderTheIconOrAtThePointerAndAlwaysOnScreen) {
    struct Case {
        const char* what;
        QRect icon;
        QPoint pointer;
        QRect available;
        QPoint expected;
    };
    // Without an icon, the pointer behaves in these numbers like an icon one pixel in size: (200,
    // 100) gives 200 - 180 = 20 and 100 + 1 + 4 = 105. Where there is no room below, the popup
    // flips upwards: 780 - 4 - 520 = 256. With struts at the top, 1 + 22 + 4 = 27 is raised to 30,
    // the top of the area. On the second screen the right-hand limit includes that screen's own
    // left edge: 1280 + 1280 - 360 = 2200.
    const Case cases[] = {
        {"icon mid-screen at the top: centred under it", QRect(600, 2, 22, 22), {}, screen, {430, 28}},
        {"icon at the top-right corner: pushed in from the right", QRect(1257, 1, 22, 22), {}, screen, {920, 27}},
        {"icon at the top-left corner: pushed in from the left", QRect(0, 0, 24, 24), {}, screen, {0, 28}},
        {"icon in a bottom panel: above it", QRect(900, 776, 24, 24), {}, QRect(0, 0, 1280, 776), {731, 252}},
        {"panel struts left out of the area", QRect(1257, 1, 22, 22), {}, QRect(0, 30, 1280, 770), {920, 30}},
        {"no icon geometry: at the pointer", QRect(), {200, 100}, screen, {20, 105}},
        {"no icon, pointer low on the screen: above it", QRect(), {700, 780}, screen, {520, 256}},
        {"no icon, pointer in the bottom-right corner", QRect(), {1279, 799}, screen, {920, 275}},
        {"a screen smaller than the popup keeps its top-left corner", QRect(100, 0, 20, 20), {},
         QRect(0, 0, 300, 400), {0, 0}},
        {"a second screen to the right", QRect(2500, 0, 22, 22), {}, QRect(1280, 0, 1280, 800), {2200, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint origin = Placement::popupOrigin(c.icon, c.pointer, c.available, popup);
        EXPECT_EQ(origin, c.expected);
        const QRect placed(origin, popup);
        // Containment can only be asked of an area that holds 360 by 520. The 300 by 400 row does
        // not, so there the expected corner alone is checked.
        if (c.available.width() >= popup.width() && c.available.height() >= popup.height()) {
            EXPECT_TRUE(c.available.contains(placed)) << placed.x() << "," << placed.y();
        }
    }
}

// The second argument says whether the window is new. An anchor wins in both cases; the corner
// rule applies only to a new window that has no anchor but has a screen.
TEST(DetachedPlacement, AtTheAnchorElseSixteenInFromTheTopRightOfANewWindow) {
    const QSize frame(360, 520);
    EXPECT_EQ(Placement::detachedOrigin(QPoint(40, 30), false, screen, frame), QPoint(40, 30));
    EXPECT_EQ(Placement::detachedOrigin(QPoint(40, 30), true, screen, frame), QPoint(40, 30));
    EXPECT_EQ(Placement::detachedOrigin(std::nullopt, true, screen, frame), QPoint(1280 - 360 - 16, 16));
    // The inset counts from the available area, not from the screen's origin: with 24 pixels taken
    // at the top, y becomes 40.
    EXPECT_EQ(Placement::detachedOrigin(std::nullopt, true, QRect(0, 24, 1280, 776), frame),
              QPoint(1280 - 360 - 16, 24 + 16));
    // An existing window without an anchor stays put; so does a new one
    // without a screen.
    EXPECT_EQ(Placement::detachedOrigin(std::nullopt, false, screen, frame), std::nullopt);
    EXPECT_EQ(Placement::detachedOrigin(std::nullopt, true, std::nullopt, frame), std::nullopt);
    // Half of what is left over on each axis: (1280 - 840) / 2 = 220 and (800 - 620) / 2 = 90.
    EXPECT_EQ(Placement::centred(screen, QSize(840, 620)), QPoint(220, 90));
}

// The routing works on plain values and returns a plan, so it can be compared whole without a tray
// icon or a window.
TEST(TrayClickRouting, ByModeAndWhatIsShown) {
    using Mode = StateEnums::WindowMode;
    using Plan = TrayClick::Plan;
    struct Case {
        Mode mode;
        bool popupShown;
        bool hasWindow;
        Plan expected;
    };
    // In Popover mode the click toggles the popup, and an existing window does not stop it from
    // opening. In the other two modes a shown popup is hidden and an existing window raised, both
    // in one plan if both are there. With neither, the plan stays empty: the click does not fall
    // back to opening the popup.
    const Case cases[] = {
        {Mode::Popover, false, false, Plan{.showPopup = true}},
        {Mode::Popover, true, false, Plan{.hidePopup = true}},
        {Mode::Popover, false, true, Plan{.showPopup = true}},
        {Mode::Normal, false, true, Plan{.raiseDetached = true}},
        {Mode::Floating, true, true, Plan{.hidePopup = true, .raiseDetached = true}},
        {Mode::Normal, true, false, Plan{.hidePopup = true}},
        {Mode::Floating, false, false, Plan{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << c.popupShown << c.hasWindow);
        EXPECT_EQ(TrayClick::route(c.mode, c.popupShown, c.hasWindow), c.expected);
    }
    // The click that took the focus from the popup (which then hid itself)
    // still means "close".
    EXPECT_TRUE(TrayClick::popupCountsAsShown(true, -1));
    // The second argument is the time in milliseconds since the popup hid. Without this rule such
    // a click would find the popup hidden and open it again at once.
    EXPECT_TRUE(TrayClick::popupCountsAsShown(false, 50));
    // The limit is exclusive: at exactly recentHideMs the popup no longer counts as shown. The -1
    // below must be ruled out separately, because a bare "less than the limit" would take it for a
    // recent hide.
    EXPECT_FALSE(TrayClick::popupCountsAsShown(false, TrayClick::recentHideMs));
    EXPECT_FALSE(TrayClick::popupCountsAsShown(false, -1));
}

TEST(SettingsTitles, NameTheTab) {
    using Tab = StateEnums::SettingsTab;
    // QMap::value() returns an empty string for a tab that is missing here, so a titled tab added
    // to the table fails the comparison until its title is entered too.
    const QMap<Tab, QString> expected{
        {Tab::Audio, QStringLiteral("Quillmere 设置 — 音频与转写")},
        {Tab::AI, QStringLiteral("Quillmere 设置 — AI 模型")},
        {Tab::Domain, QStringLiteral("Quillmere 设置 — 行业与词库")},
        {Tab::General, QStringLiteral("Quillmere 设置 — 通用")},
    };
    // Fatal on purpose of the loop below, which visits whatever the table holds: a table that lost
    // a tab would otherwise pass unnoticed.
    ASSERT_EQ(SettingsTabs::all().size(), 4u);
    int order = 0;
    for (const auto& info : SettingsTabs::all()) {
        // The table's order must match the numeric values of the enumerators, starting at 0.
        // Reordering one without the other fails here.
        EXPECT_EQ(int(info.tab), order++);
        EXPECT_EQ(SettingsTabs::windowTitle(info.tab), expected.value(info.tab));
    }
    // The dash is an em dash between single spaces.
    EXPECT_TRUE(SettingsTabs::windowTitle(Tab::AI).contains(QStringLiteral(" \u2014 ")));
}

// The tray's background is whatever the desktop's panel is, independent of
// the program's appearance: the glyph must stand out on white and on black.
TEST(StatusGlyph, VisibleOnLightAndDarkTrays) {
    // A weighted sum of the colour components as stored, without linearising them. The weights add
    // up to 1, so white is 1 and black is 0, and differences can be compared with 0.5.
    const auto luminance = [](QColor c) {
        return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    };
    for (const bool running : {false, true}) {
        for (const bool dark : {false, true}) {
            // Each tray is tried with both appearances, so the glyph cannot rely on one ink.
            // Against white a pixel must be darker than 0.5 and against black lighter than 0.5.
            // The greys are stricter: 0x30 is about 0.19, so a clear pixel must exceed 0.69.
            for (const QColor tray : {QColor(Qt::white), QColor(Qt::black),
                                      QColor(0xf0, 0xf0, 0xf0), QColor(0x30, 0x30, 0x30)}) {
                SCOPED_TRACE(testing::Message() << "running " << running << " dark " << dark
                                                << " tray " << tray.name().toStdString());
                QImage onTray(22, 22, QImage::Format_ARGB32_Premultiplied);
                // A new QImage has undefined contents, so the fill must come before the glyph is
                // blended over it.
                onTray.fill(tray);
                // The painter is a temporary that ends with this statement. Painting is therefore
                // finished before the pixels are read below.
                QPainter(&onTray).drawImage(0, 0, StatusGlyph::render(running, dark, 22));
                // Pixels that differ clearly from the tray, among the bars.
                int clear = 0;
                for (int y = 0; y < 22; ++y) {
                    for (int x = 0; x < 22; ++x) {
                        clear +=
                            std::abs(luminance(onTray.pixelColor(x, y)) - luminance(tray)) > 0.5
                                ? 1
                                : 0;
                    }
                }
                // A minimum of 25 among the 484 pixels, so that a few stray edge pixels do not
                // count as a visible glyph.
                EXPECT_GE(clear, 25);
            }
        }
    }
}

// Samples single pixels at the base size of 18 and at double size, so the drawing has to scale
// with the side and keep its colours.
TEST(StatusGlyph, PixelsInEachState) {
    struct Case {
        bool running;
        bool dark;
        QColor bar;
        QColor dot;
    };
    // When idle, bars and dot share one ink, white for dark and black for light, and differ only
    // in alpha: 0.96 is about 245 of 255, 0.36 about 92. When running, the dot turns green and
    // opaque.
    const Case cases[] = {
        {false, true, QColor::fromRgbF(1, 1, 1, 0.96f), QColor::fromRgbF(1, 1, 1, 0.36f)},
        {false, false, QColor::fromRgbF(0, 0, 0, 0.96f), QColor::fromRgbF(0, 0, 0, 0.36f)},
        {true, true, QColor(Qt::white), QColor(52, 211, 153)},
        {true, false, QColor::fromRgbF(0.07f, 0.09f, 0.14f, 0.9f), QColor(16, 185, 129)},
    };
    // Allows 3 steps of 255 per channel, alpha included, for the rounding between float colours,
    // blending and 8-bit storage.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3 && std::abs(a.alpha() - b.alpha()) <= 3;
    };
    for (const Case& c : cases) {
        for (const int side : {18, 36}) {
            SCOPED_TRACE(testing::Message() << "running " << c.running << " dark " << c.dark << " side " << side);
            const QImage image = StatusGlyph::render(c.running, c.dark, side);
            ASSERT_EQ(image.size(), QSize(side, side));
            const qreal k = side / 18.0;
            // The middle of the tallest bar, the dot's centre, and empty space
            // beyond the halo.
            const QColor bar = image.pixelColor(int(9.25 * k), int(9 * k));
            const QColor dot = image.pixelColor(int(15.15 * k), int(4.25 * k));
            EXPECT_TRUE(near(bar, c.bar)) << bar.name(QColor::HexArgb).toStdString();
            EXPECT_TRUE(near(dot, c.dot)) << dot.name(QColor::HexArgb).toStdString();
            EXPECT_EQ(image.pixelColor(int(1 * k), int(16 * k)).alpha(), 0);
            // Between two bars only their halo, in the opposite ink.
            const QColor gap = image.pixelColor(int(7.75 * k), int(9 * k));
            // A fully transparent pixel has no meaningful colour: it would read as black and fail
            // the light appearance, which expects a light halo. Only a gap that was painted is
            // judged.
            if (gap.alpha() > 0) {
                EXPECT_EQ(gap.lightness() > 128, !c.dark) << gap.name(QColor::HexArgb).toStdString();
            }
        }
    }
    EXPECT_EQ(StatusGlyph::accessibleText(true), QStringLiteral("Quillmere（正在伴读）"));
    EXPECT_EQ(StatusGlyph::accessibleText(false), QStringLiteral("Quillmere"));
}

TEST(WindowCommands, MenuKeysBecomeCtrlShortcuts) {
    using Command = WindowActions::Command;
    // Keyed by sequence, not by command, because one command may have several keys: Ctrl+? and F1
    // both open the manual.
    QMap<QString, Command> keys;
    for (const auto& shortcut : WindowActions::shortcutTable()) {
        keys.insert(shortcut.sequence, shortcut.command);
    }
    EXPECT_EQ(keys.value(QStringLiteral("Ctrl+,")), Command::OpenSettings);
    EXPECT_EQ(keys.value(QStringLiteral("Ctrl+W")), Command::CloseWindow);
    EXPECT_EQ(keys.value(QStringLiteral("Ctrl+Q")), Command::Quit);
    EXPECT_EQ(keys.value(QStringLiteral("Ctrl+?")), Command::OpenManual);
    EXPECT_EQ(keys.value(QStringLiteral("F1")), Command::OpenManual);

    // Without a manual its row says so and cannot be chosen; the update
    // check is greyed out where no check can run.
    for (const auto& [manual, update] :
         {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}}) {
        QStringList titles;
        // Rows are flattened to "menu/title", with "-" for a separator, so that one list
        // comparison covers order, nesting and wording together.
        for (const auto& row : WindowActions::trayRows(manual, update)) {
            const QString prefix = row.menu.isEmpty() ? QString() : row.menu + QLatin1Char('/');
            titles.push_back(prefix + (row.isSeparator ? QStringLiteral("-") : row.title));
            // Only these two commands depend on the arguments. Every other row must be enabled,
            // and that includes the separators.
            const bool enabled = row.command == Command::OpenManual        ? manual
                                 : row.command == Command::CheckForUpdates ? update
                                                                           : true;
            EXPECT_EQ(row.isEnabled, enabled) << row.title.toStdString();
        }
        // The parentheses around the list are needed: the preprocessor would otherwise split the
        // braced list at its commas into extra macro arguments. An unavailable update check keeps
        // its title; only the manual's row changes its wording.
        EXPECT_EQ(
            titles,
            (QStringList{QStringLiteral("打开面板"), QStringLiteral("-"), QStringLiteral("设置…"),
                         QStringLiteral("检查更新…"), QStringLiteral("编辑/撤销"),
                         QStringLiteral("编辑/重做"), QStringLiteral("编辑/-"),
                         QStringLiteral("编辑/剪切"), QStringLiteral("编辑/拷贝"),
                         QStringLiteral("编辑/粘贴"), QStringLiteral("编辑/全选"),
                         manual ? QStringLiteral("Quillmere 使用手册…")
                                : QStringLiteral("Quillmere 使用手册（此版本未配置）"),
                         QStringLiteral("-"), QStringLiteral("退出 Quillmere")}));
    }
}

// The segment is appended, not resolved as a relative link: resolving against "/docs" would
// replace "docs". A trailing slash must not lead to a double one, and the port is kept.
TEST(WindowCommands, TheManualIsALastPathSegmentOfTheServiceAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://quillmere.invalid", "https://quillmere.invalid/manual.html"},
        {"https://example.test/docs", "https://example.test/docs/manual.html"},
        {"http://127.0.0.1:8787/a/b/", "http://127.0.0.1:8787/a/b/manual.html"},
    };
    for (const auto& [base, expected] : cases) {
        EXPECT_EQ(WindowActions::manualURL(QUrl(QString::fromLatin1(base))).toString(), QString::fromLatin1(expected));
    }
}

TEST(ProgramStart, ChoosesX11OrSaysWhyNothingCanShow) {
    struct Case {
        QMap<QString, QString> env;
        std::optional<QString> platform;
        bool problem;
    };
    // DISPLAY selects xcb even when a Wayland display is offered as well; Wayland alone is
    // reported as a problem. An explicit QT_QPA_PLATFORM gives neither a platform nor a problem,
    // which leaves the user's choice to Qt.
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, QStringLiteral("xcb"), false},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, QStringLiteral("xcb"), false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt, true},
        {{}, std::nullopt, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The environment is passed in as a lookup function, so the cases do not depend on the
        // machine running the test. An unset variable reads as a null string.
        const auto display = ProgramStart::chooseDisplay(
            [&](const char* name) { return c.env.value(QString::fromLatin1(name)); });
        EXPECT_EQ(display.platform, c.platform);
        EXPECT_EQ(display.problem.has_value(), c.problem);
    }
}

} // namespace
