// The view kit's rules: flow arithmetic, menu rows and tags, the icon table,
// the Chinese face, the focus ring's colour, the keyboard's steps and
// scrolls, the appearance decision and the button looks.
#include "support/QtPrinters.h"
#include "ui/components/Appearance.h"
#include "ui/components/FlowLayout.h"
#include "ui/components/Icons.h"
#include "ui/components/KeyboardRules.h"
#include "ui/components/MenuEntry.h"
#include "ui/components/PermissionHelpers.h"
#include "ui/components/Theme.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace {

// The arguments after the children are the width, the gap between children and the gap between
// rows.
TEST(FlowLayoutMath, WrapsRowsAndCapsWideChildren) {
    const QSizeF item(100, 20);
    auto wrapped = FlowLayoutMath::arrange({item, item, item}, 250.0, 8, 6);
    ASSERT_EQ(wrapped.frames.size(), 3);
    EXPECT_EQ(wrapped.frames[0], QRectF(0, 0, 100, 20));
    EXPECT_EQ(wrapped.frames[1], QRectF(108, 0, 100, 20));
    // The second child ends at 208; a gap of 8 and another 100 would reach 316, past 250, so the
    // third starts a new row at 20 + 6 = 26.
    EXPECT_EQ(wrapped.frames[2], QRectF(0, 26, 100, 20));
    // The width is the one given, not the 208 in use; the height is 26 + 20.
    EXPECT_EQ(wrapped.size, QSizeF(250, 46));

    // Unbounded: one row, as wide as the row.
    auto row = FlowLayoutMath::arrange({item, QSizeF(50, 30)}, std::nullopt, 8, 6);
    // 100 + 8 + 50 wide, and as high as the tallest child.
    EXPECT_EQ(row.size, QSizeF(158, 30));

    // A child wider than the width is narrowed and gets a row of its own.
    auto wide = FlowLayoutMath::arrange({QSizeF(40, 10), QSizeF(400, 12), QSizeF(40, 10)}, 200.0, 8, 4);
    // The first row is 10 high, so this one starts at 10 + 4 = 14. It is cut from 400 to 200,
    // keeps its height of 12, and the next row starts at 14 + 12 + 4 = 30.
    EXPECT_EQ(wide.frames[1], QRectF(0, 14, 200, 12));
    EXPECT_EQ(wide.frames[2], QRectF(0, 30, 40, 10));
    EXPECT_EQ(wide.size.height(), 40);

    // Without children no row gap is added: the height is 0, and the width is the given one, or 0
    // when unbounded.
    EXPECT_EQ(FlowLayoutMath::arrange({}, 250.0, 8, 6).size, QSizeF(250, 0));
    EXPECT_EQ(FlowLayoutMath::arrange({}, std::nullopt, 8, 6).size, QSizeF(0, 0));
    // Exactly filling the width does not wrap.
    EXPECT_EQ(FlowLayoutMath::arrange({item, item}, 208.0, 8, 6).frames[1].y(), 0);
}

// A menu whose rows the test can change between two openings. entries() hands out a copy, so what
// an opening built does not change along with `rows`.
class TestMenu final : public MenuSource {
public:
    std::vector<MenuEntry> rows;
    std::vector<MenuEntry> entries() override { return rows; }
};

// A tag is a row's number with the separators left out. The four rows here get 0, none, 1 and 2,
// so from the separator on, the tag is one less than the position.
TEST(MenuSource, TagsCountOnlyRowsThatAreNotSeparators) {
    TestMenu menu;
    QStringList ran;
    menu.rows = {MenuEntry{.title = QStringLiteral("一"), .isChecked = true, .isSeparator = false,
                           .action = [&] { ran << QStringLiteral("first"); }, .isCheckable = true},
                 MenuEntry::separator(),
                 MenuEntry{.title = QStringLiteral("二"), .isChecked = false, .isSeparator = false,
                           .action = [&] { ran << QStringLiteral("second"); }},
                 MenuEntry{.title = QStringLiteral("无动作")}};
    // Opening builds the rows and their tags, so it has to come before choose().
    const QVariantList rows = menu.open();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("checked")).toBool(), true);
    EXPECT_EQ(rows[1].toMap().value(QStringLiteral("separator")).toBool(), true);
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("tag")).toInt(), 1);
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("checked")).toBool(), false);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("checkable")).toBool(), true);
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("checkable")).toBool(), false);

    // Tag 1 is the row at position 2, after the separator. If positions were used, this would hit
    // the separator and nothing would run.
    menu.choose(1);
    menu.choose(2); // the row without an action: nothing
    menu.choose(3); // no such tag
    menu.choose(-1);
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});

    // Each opening rebuilds; an empty list opens nothing and drops old tags.
    menu.rows.clear();
    EXPECT_TRUE(menu.open().isEmpty());
    // Tag 0 named a row in the last opening. After an empty one it must do nothing, so that a late
    // click cannot run an action of a menu that is gone.
    menu.choose(0);
    EXPECT_EQ(ran.size(), 1);
}

TEST(IconTable, EveryNameHasAGlyphInTheFont) {
    QFont font(Icons::family());
    font.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    // Qt quietly puts another family in place of one that is missing. Without this check the glyph
    // checks below could be made against the wrong font.
    ASSERT_EQ(raw.familyName(), QStringLiteral("Material Icons")) << "fonts-material-design-icons-iconfont";
    QSet<QString> names;
    for (const auto& entry : Icons::table()) {
        const QString name = QString::fromLatin1(entry.name);
        // A name listed twice would make one of its two glyphs unreachable by name.
        EXPECT_FALSE(names.contains(name)) << entry.name;
        names.insert(name);
        EXPECT_TRUE(raw.supportsCharacter(QChar(entry.codepoint))) << entry.name;
        // The lookup by name has to agree with the table, not just find some glyph.
        EXPECT_EQ(Icons::glyph(name), QString(QChar(entry.codepoint)));
    }
    // An unknown name gives an empty string, so nothing is drawn in its place.
    EXPECT_TRUE(Icons::glyph(QStringLiteral("no.such.icon")).isEmpty());
    // A filled form and its outline form are two different drawings.
    for (const auto& [outline, filled] :
         {std::pair{"pin", "pin.fill"}, std::pair{"circle", "largecircle.fill.circle"}}) {
        EXPECT_NE(Icons::glyph(QString::fromLatin1(outline)),
                  Icons::glyph(QString::fromLatin1(filled)))
            << outline;
    }
}

// The scale is the desktop font's pixels divided by 11, held between 1 and 2: 12 gives 12/11, 8
// would give less than 1 and stays at 1, and 40 would give about 3.6 and stops at 2. Sizes of zero
// or less also give 1.
TEST(TypeScale, FollowsTheDesktopFontWithinBounds) {
    struct Case {
        qreal desktopPixels;
        qreal scale;
    };
    const Case cases[] = {
        {11.0, 1.0},                             // the size the kit was drawn for
        {12.0, 12.0 / 11},                       // Qt's own 9 pt default at 96 dpi
        {13.0 + 1.0 / 3, (13.0 + 1.0 / 3) / 11}, // 10 pt
        {14.0 + 2.0 / 3, (14.0 + 2.0 / 3) / 11}, // 11 pt, a common desktop default
        {8.0, 1.0},                              // tiny desktop fonts never shrink the kit
        {40.0, 2.0},                             // nor do huge ones blow it past twice its size
        {0.0, 1.0},                              // unknown
        {-1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Theme::fontScaleFor(c.desktopPixels), c.scale) << c.desktopPixels;
    }
    // Every size grows by the one factor, so sizes keep their proportions.
    const qreal scale = Theme::fontScale();
    // The factor cancels out in this ratio, so it holds whatever font the desktop has set.
    EXPECT_NEAR(Theme::points(15) / Theme::points(11), 15.0 / 11, 1e-9);
    // iconPoints leaves the font factor out, so dividing by it gives back the factor alone.
    EXPECT_NEAR(Theme::points(11) / Theme::iconPoints(11), scale, 1e-9);
    EXPECT_GE(Theme::desktopFontPixels(), 6.0);
}

TEST(TypeScale, EmphasisIsAWeightTheChineseFacesHave) {
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Noto Sans CJK SC"));
    if (styles.isEmpty()) {
        GTEST_SKIP() << "Noto Sans CJK SC is not installed (fonts-noto-cjk)";
    }
    // If no style had the emphasis weight, the text engine would have to take another weight or
    // thicken the strokes itself.
    QList<int> weights;
    for (const QString& style : styles) {
        weights.append(QFontDatabase::weight(QStringLiteral("Noto Sans CJK SC"), style));
    }
    EXPECT_TRUE(weights.contains(Theme::emphasisWeight))
        << "styles: " << styles.join(u',').toStdString();
    // The appearance is fixed so that the desktop's own setting plays no part, and given back at
    // the end because the instance is shared with the other tests.
    Appearance::instance().setOverride(Appearance::Scheme::Light);
    EXPECT_EQ(Theme::instance().buttonLook(Theme::ButtonKind::Primary, false, true,
                                           false)[QStringLiteral("fontWeight")],
              Theme::emphasisWeight);
    Appearance::instance().setOverride(std::nullopt);
}

// What a line of Chinese is drawn with, at `weight`: the face's family and
// style as the text engine picked them.
std::pair<QString, QString> faceOf(const QString& text, int weight) {
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Weight(weight));
    // Glyph runs exist only once the text has been laid out, which takes at least one line between
    // beginLayout() and endLayout().
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Just the first run is looked at. A text that mixes scripts may be split over several faces,
    // so callers pass text of a single script.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty()) {
        // An empty pair matches no expected face, so a text that was not laid out fails the checks
        // that name a face.
        return {};
    }
    const QRawFont raw = runs.constFirst().rawFont();
    return {raw.familyName(), raw.styleName()};
}

TEST(KitFont, ChineseIsDrawnInNotoSansCJKWithItsOwnBold) {
    if (!QFontDatabase::hasFamily(QString::fromLatin1(Theme::chineseFamily))) {
        GTEST_SKIP() << "Noto Sans CJK SC is not installed (fonts-noto-cjk)";
    }
    // Kept and put back at the end, as preferChineseFace() changes the font of the whole
    // application.
    const QFont before = QGuiApplication::font();
    Theme::preferChineseFace();
    Theme::preferChineseFace(); // once is enough; again changes nothing
    // The second call must find the family already there and not list it twice.
    EXPECT_EQ(QGuiApplication::font().families().count(QString::fromLatin1(Theme::chineseFamily)),
              1);
    // Whatever the locale the tests run under (set-up's machines use
    // C.UTF-8, where the desktop's own pick is WenQuanYi, which has no bold).
    EXPECT_EQ(faceOf(QStringLiteral("实时转写"), QFont::Normal),
              std::pair(QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Regular")));
    // The style name tells a real bold face from the regular one thickened by the engine, which
    // would still be called Regular.
    EXPECT_EQ(faceOf(QStringLiteral("实时转写"), Theme::emphasisWeight),
              std::pair(QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Bold")));
    // Latin text keeps the desktop's family.
    EXPECT_NE(faceOf(QStringLiteral("Quillmere"), QFont::Normal).first,
              QStringLiteral("Noto Sans CJK SC"));
    QGuiApplication::setFont(before);
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& color) {
    // Turns a stored channel value between 0 and 1 into linear light: a straight line near black,
    // a power curve above it. The three weights add up to 1, so white gives 1 and black 0.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}
// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black and white 1.05 / 0.05 = 21; the added 0.05 also keeps black from causing a
// division by zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(FocusRing, StandsOutOnEverySurfaceItIsDrawnOnInBothAppearances) {
    for (const auto scheme : {Appearance::Scheme::Dark, Appearance::Scheme::Light}) {
        // Set before the colours are read, since the theme answers with those of the appearance in
        // force at the time of the call.
        Appearance::instance().setOverride(scheme);
        const Theme& theme = Theme::instance();
        // A ring sits just outside its control: on the window, a bar, a
        // card, an option's own fill or the info fill of a selected one.
        for (const QColor& surface :
             {theme.windowBackground(), theme.barBackground(), theme.cardFill(),
              theme.neutralFill(), theme.infoFill(), theme.fieldFill()}) {
            // Six surfaces in two appearances make twelve checks. A changed theme colour can fail
            // here without the ring having been touched; the message names the appearance and the
            // surface.
            EXPECT_GE(contrast(theme.focusRing(), surface), 3.0)
                << (scheme == Appearance::Scheme::Dark ? "dark " : "light ")
                << surface.name().toStdString();
        }
    }
    // Gives the choice of appearance back to the desktop for the tests that follow.
    Appearance::instance().setOverride(std::nullopt);
}

TEST(KeyboardRules, TheArrowsStepThroughTheRowsFromTheOnesInView) {
    // Here -1 stands for none, both for the current row and for the rows in view. With a valid
    // current row the view does not matter: 3 goes to 4, and 9 of 10 stays at 9. Row 12 of 10
    // counts as none, so a step up lands on the last row in view, 7.
    const struct {
        int current, count, step, firstShown, lastShown, expected;
    } cases[] = {
        {-1, 10, 1, 4, 7, 4},   // down from none: the first row in view
        {-1, 10, -1, 4, 7, 7},  // up from none: the last row in view
        {-1, 10, 1, -1, -1, 0}, // nothing known in view: the ends
        {-1, 10, -1, -1, -1, 9}, {3, 10, 1, 0, 5, 4},
        {0, 10, -1, 0, 5, 0},                           // never past either end
        {9, 10, 1, 5, 9, 9},     {12, 10, -1, 4, 7, 7}, // a row that went away counts as none
        {-1, 0, 1, -1, -1, -1},                         // an empty list
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            KeyboardRules::steppedIndex(c.current, c.count, c.step, c.firstShown, c.lastShown),
            c.expected)
            << c.current << " " << c.step;
    }
}

TEST(KeyboardRules, AFocusedItemIsScrolledIntoViewByTheLeastMove) {
    // Taken from the rules themselves, so the expected offsets follow if the margin is changed.
    const double margin = KeyboardRules::revealMargin;
    // The offset has to stay between 0 and content minus view, here 1000 - 300 = 700. An item from
    // 400 to 430 needs its bottom plus the margin at the lower edge: 430 + margin - 300. One from
    // 980 to 1000 would need more than 700 and is held there. An item higher than the view cannot
    // fit, so its top decides.
    const struct {
        const char* name;
        double contentY, view, content, top, bottom, expected;
    } cases[] = {
        {"in view: stays", 100, 300, 1000, 150, 200, 100},
        {"below: its bottom comes up", 0, 300, 1000, 400, 430, 430 + margin - 300},
        {"above: its top comes down", 500, 300, 1000, 300, 330, 300 - margin},
        {"taller than the view: its top", 0, 300, 1000, 400, 800, 400 - margin},
        {"near the end: not past it", 0, 300, 1000, 980, 1000, 700},
        {"at the top: not before it", 200, 300, 1000, 2, 20, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(
            KeyboardRules::revealOffset(c.contentY, c.view, c.content, c.top, c.bottom), c.expected)
            << c.name;
    }
}

TEST(KeyboardRules, AnItemHoldsItselfAndWhatLiesInsideIt) {
    QQuickItem area;
    // Declared after its parent on purpose: locals are destroyed in reverse order, so each child
    // is gone before its parent, which would otherwise try to delete it.
    QQuickItem row(&area);
    QQuickItem button(&row);
    QQuickItem beside;
    // The button is two levels down, so a look at the direct parent would not be enough.
    EXPECT_TRUE(KeyboardRules::holds(&area, &button));
    EXPECT_TRUE(KeyboardRules::holds(&area, &area));
    // The relation runs one way: a child does not hold its parent.
    EXPECT_FALSE(KeyboardRules::holds(&button, &area));
    EXPECT_FALSE(KeyboardRules::holds(&area, &beside));
    // Null on either side is answered with false, so a caller may pass a focus item that does not
    // exist.
    EXPECT_FALSE(KeyboardRules::holds(&area, nullptr));
    EXPECT_FALSE(KeyboardRules::holds(nullptr, &button));
}

TEST(KeyboardRules, TheKeysGaveTheFocusWhereARingOrAKeyRowShows) {
    QObject control;
    // A plain QObject takes any property name at run time, so these objects can play controls
    // without loading any QML. The rule goes by the property's name and value, not by the type.
    control.setProperty("visualFocus", true);
    QObject list;
    list.setProperty("keyboardFocus", true);
    QObject clicked;
    clicked.setProperty("visualFocus", false);
    // Has neither property; reading one gives an invalid value, which has to count as false.
    QObject plain;
    EXPECT_TRUE(KeyboardRules::focusedByKeys(&control));
    EXPECT_TRUE(KeyboardRules::focusedByKeys(&list));
    EXPECT_FALSE(KeyboardRules::focusedByKeys(&clicked));
    EXPECT_FALSE(KeyboardRules::focusedByKeys(&plain));
    EXPECT_FALSE(KeyboardRules::focusedByKeys(nullptr));
}

TEST(AppearanceDecision, PortalThenPaletteWithTheOverrideFirst) {
    using Scheme = Appearance::Scheme;
    // 1 is dark, 2 is light and 0 states no preference, which gives no scheme, so that the next
    // source can decide. A value of another type, such as the text "dark", gives none either.
    EXPECT_EQ(Appearance::schemeFromPortal(QVariant(1u)), Scheme::Dark);
    EXPECT_EQ(Appearance::schemeFromPortal(QVariant(2u)), Scheme::Light);
    EXPECT_EQ(Appearance::schemeFromPortal(QVariant(0u)), std::nullopt);
    EXPECT_EQ(Appearance::schemeFromPortal(QVariant(QStringLiteral("dark"))), std::nullopt);
    // Read() answers a variant inside a variant.
    const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
    // Both layers of wrapping have to come off before the number can be read.
    EXPECT_EQ(Appearance::schemeFromPortal(nested), Scheme::Dark);

    QPalette dark;
    // Window and text colours are both set, so the result does not hang on the palette the test
    // platform happens to start with.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    EXPECT_EQ(Appearance::schemeFromPalette(dark), Scheme::Dark);
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    EXPECT_EQ(Appearance::schemeFromPalette(light), Scheme::Light);

    // Blanks around the word and its case are ignored. "auto" gives no scheme, which leaves the
    // choice to the desktop.
    EXPECT_EQ(Appearance::schemeFromOverride(QStringLiteral(" Dark ")), Scheme::Dark);
    EXPECT_EQ(Appearance::schemeFromOverride(QStringLiteral("light")), Scheme::Light);
    EXPECT_EQ(Appearance::schemeFromOverride(QStringLiteral("auto")), std::nullopt);
}

TEST(ButtonLooks, DisabledPressedAndCompact) {
    Appearance::instance().setOverride(Appearance::Scheme::Dark);
    const Theme& theme = Theme::instance();
    using Kind = Theme::ButtonKind;
    // Without a tint the colour is an invalid QColor, and the button keeps the fill of its kind.
    const auto look = [&](Kind kind, bool compact, bool enabled, bool pressed, QColor tint = {}) {
        return theme.buttonLook(kind, compact, enabled, pressed, tint);
    };
    const QColor blue = QColor::fromRgbF(0.24f, 0.58f, 1.0f);
    EXPECT_EQ(look(Kind::Primary, false, true, false)[QStringLiteral("fill")].value<QColor>(), blue);
    // Pressing keeps the colour and lowers its opacity to 0.82.
    QColor pressed = blue;
    pressed.setAlphaF(0.82f);
    EXPECT_EQ(look(Kind::Primary, false, true, true)[QStringLiteral("fill")].value<QColor>(), pressed);
    // Disabled wins over pressed: the fill is the neutral one, not the see-through blue.
    EXPECT_EQ(look(Kind::Primary, false, false, true)[QStringLiteral("fill")].value<QColor>(), theme.neutralFill());
    EXPECT_EQ(look(Kind::Primary, false, false, false)[QStringLiteral("label")].value<QColor>(), theme.mutedText());
    // A valid tint takes the place of the blue fill.
    EXPECT_EQ(look(Kind::Primary, false, true, false, Qt::red)[QStringLiteral("fill")].value<QColor>(),
              QColor(Qt::red));
    EXPECT_EQ(look(Kind::Primary, true, true, false)[QStringLiteral("radius")].toDouble(), 5.5);

    // The secondary style keeps its fill when disabled and dims its label.
    const auto disabled = look(Kind::Secondary, false, false, false);
    EXPECT_EQ(disabled[QStringLiteral("fill")].value<QColor>(), theme.neutralFill());
    EXPECT_DOUBLE_EQ(disabled[QStringLiteral("labelOpacity")].toDouble(), 0.55);
    // Unlike the primary kind, a pressed secondary button gets another colour and not a lower
    // opacity.
    EXPECT_EQ(look(Kind::Secondary, false, true, true)[QStringLiteral("fill")].value<QColor>(),
              QColor::fromRgbF(0.16f, 0.28f, 0.46f));
    EXPECT_EQ(look(Kind::Secondary, true, true, false)[QStringLiteral("paddingV")].toDouble(), 3.5);

    // `theme` refers to the shared instance, so the same reference now answers with the light
    // colours and need not be fetched again.
    Appearance::instance().setOverride(Appearance::Scheme::Light);
    EXPECT_EQ(theme.buttonLook(Kind::Secondary, false, true, true)[QStringLiteral("fill")].value<QColor>(),
              QColor::fromRgbF(0.89f, 0.94f, 1.0f));
    Appearance::instance().setOverride(std::nullopt);
}

TEST(PermissionHelpers, OpenTheFirstSoundSettingsFound) {
    using Pane = PermissionHelpers::Pane;
    using Command = PermissionHelpers::Command;
    const auto only = [](QStringList present) {
        return [present](const QString& name) {
            return present.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
    };
    const QStringList everything{QStringLiteral("pavucontrol"), QStringLiteral("gnome-control-center"),
                                 QStringLiteral("systemsettings")};
    // All three programs are present, so the order of preference decides. The pane then picks the
    // tab: 4 for the microphone, 2 for the system's audio.
    EXPECT_EQ(PermissionHelpers::soundSettings(Pane::Microphone, only(everything)),
              (Command{QStringLiteral("/usr/bin/pavucontrol"), {QStringLiteral("--tab=4")}}));
    EXPECT_EQ(PermissionHelpers::soundSettings(Pane::SystemAudio, only(everything)),
              (Command{QStringLiteral("/usr/bin/pavucontrol"), {QStringLiteral("--tab=2")}}));
    // With the two earlier choices absent, the last one is used, with an argument of its own in
    // place of a tab.
    EXPECT_EQ(PermissionHelpers::soundSettings(Pane::Microphone, only({QStringLiteral("systemsettings")})),
              (Command{QStringLiteral("/usr/bin/systemsettings"), {QStringLiteral("kcm_pulseaudio")}}));
    // With none of them found there is no command at all, and not one with an empty path.
    EXPECT_EQ(PermissionHelpers::soundSettings(Pane::SystemAudio, only({})), std::nullopt);
}

} // namespace
