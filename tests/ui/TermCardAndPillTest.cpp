/*
 * Checks the rules that decide how term cards, pill buttons and the panel's brand look and read,
 * without building a single widget. Each rule is a free-standing function of plain values,
 * strings, colours or sizes, so the tests call it directly and share no state or fixture. Most
 * cases sit in tables whose rows name the boundary they probe: ignored letter case, blank text, a
 * fill too faint to count, or a brand that just fits. The tests can run in any order.
 */
#include "ui/panel/PanelRules.h"
#include "ui/panel/PillLook.h"
#include "ui/panel/TermCardRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(TermCardRules, ExpansionBesideTheTerm) {
    EXPECT_TRUE(TermCardRules::showsExpansion(QStringLiteral("GPU"), QStringLiteral("Graphics Processing Unit")));
    EXPECT_FALSE(TermCardRules::showsExpansion(QStringLiteral("GPU"), QStringLiteral("gpu")));
    EXPECT_FALSE(TermCardRules::showsExpansion(QStringLiteral("GPU"), QString()));
    // The comparison does not trim: the leading space alone makes this a different text, so the
    // expansion is shown.
    EXPECT_TRUE(TermCardRules::showsExpansion(QStringLiteral("GPU"), QStringLiteral(" gpu")))
        << "only letter case is ignored";
}

TEST(TermCardRules, ACardIsSpokenAsItReads) {
    struct Case {
        const char* term;
        const char* expansion;
        const char* explanation;
        const char* spoken;
    };
    // The expansion is left out when it repeats the term apart from letter case, and is trimmed
    // when spoken. An explanation made only of spaces counts as empty, so the last row ends
    // without a colon.
    const Case cases[] = {
        {"KV Cache", "Key-Value Cache", "缓存键值。", "KV Cache（Key-Value Cache）：缓存键值。"},
        {"GPU", "gpu", "图形处理器。", "GPU：图形处理器。"},
        {"RAG", "", "", "RAG"},
        {"RAG", " Retrieval-Augmented Generation ", "  ", "RAG（Retrieval-Augmented Generation）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TermCardRules::spokenCard(QString::fromUtf8(c.term), QString::fromUtf8(c.expansion),
                                            QString::fromUtf8(c.explanation)),
                  QString::fromUtf8(c.spoken))
            << c.term;
    }
}

TEST(TermCardRules, InTheTermListByCanonicalFormOnly) {
    // An entry reads "canonical <= alias, alias", and a leading # turns the line into a comment.
    // Only the part before the arrow counts as a term, compared without regard to case.
    const QStringList terms{QStringLiteral("Kubernetes <= k8s, 酷伯"), QStringLiteral("# PostgreSQL"),
                            QStringLiteral("大模型")};
    EXPECT_TRUE(TermCardRules::isInUserTerms(QStringLiteral("kubernetes"), terms));
    EXPECT_TRUE(TermCardRules::isInUserTerms(QStringLiteral("大模型"), terms));
    EXPECT_FALSE(TermCardRules::isInUserTerms(QStringLiteral("k8s"), terms)) << "an alias";
    EXPECT_FALSE(TermCardRules::isInUserTerms(QStringLiteral("PostgreSQL"), terms)) << "a comment";
    EXPECT_FALSE(TermCardRules::isInUserTerms(QString(), terms));
    // Another list of the same length: its terms count, the first list's not.
    const QStringList other{QStringLiteral("vLLM"), QStringLiteral("k8s"), QStringLiteral("RAG")};
    // In the first list k8s was only an alias, here it is a term of its own. An answer remembered
    // by the list's length alone would get both of these checks wrong.
    EXPECT_TRUE(TermCardRules::isInUserTerms(QStringLiteral("K8S"), other));
    EXPECT_FALSE(TermCardRules::isInUserTerms(QStringLiteral("kubernetes"), other));
    EXPECT_EQ(TermCardRules::addToolTip(QStringLiteral("RAG")), QStringLiteral("将「RAG」永久加入自定义术语词库"));
}

TEST(PillLook, FillFollowsThePointer) {
    const QColor label = Qt::black;
    const auto alphaOf = [&](const QColor& fill, bool hovered, bool pressed) {
        return PillLook::fill(fill, hovered, pressed, label).alphaF();
    };
    const QColor opaque = QColor::fromRgbF(0.24f, 0.58f, 1.0f);
    const QColor half = QColor::fromRgbF(0.24f, 0.58f, 1.0f, 0.5f);
    // An alpha of 0.01 stands for a pill without a fill. The rules must treat it as none, not as a
    // very faint colour.
    const QColor none = QColor::fromRgbF(0, 0, 0, 0.01f);
    struct Case {
        const char* name;
        QColor fill;
        bool hovered;
        bool pressed;
        double alpha;
    } const cases[] = {
        {"opaque at rest", opaque, false, false, 1.0},
        {"opaque hovered", opaque, true, false, 0.92},
        {"opaque pressed", opaque, true, true, 0.8},
        {"half hovered", half, true, false, 0.46},
        {"half pressed: never below 0.65", half, true, true, 0.65},
        {"half pressed after leaving", half, false, true, 0.65},
        {"no fill at rest", none, false, false, 0.0},
        {"no fill hovered: a wash", none, true, false, 0.08},
        {"no fill hovered and pressed", none, true, true, 0.08},
        {"no fill pressed only", none, false, true, 0.0},
    };
    for (const Case& c : cases) {
        // The tolerance is smaller than the 0.01 of the unfilled colour, so "no fill at rest"
        // passes only if the result is really transparent.
        EXPECT_NEAR(alphaOf(c.fill, c.hovered, c.pressed), c.alpha, 0.005) << c.name;
    }
    // rgb() leaves the alpha out, so these two lines compare colour alone; the table above has
    // covered the alpha.
    EXPECT_EQ(PillLook::fill(none, true, false, label).rgb(), label.rgb()) << "the wash is the label colour";
    EXPECT_EQ(PillLook::fill(opaque, true, true, label).rgb(), opaque.rgb()) << "only the alpha changes";
}

TEST(PillLook, OutlineAndSize) {
    EXPECT_FALSE(PillLook::hasOutline(Qt::transparent));
    // The same faint 0.01 counts as no outline, just as it counts as no fill.
    EXPECT_FALSE(PillLook::hasOutline(QColor::fromRgbF(1, 1, 1, 0.01f)));
    EXPECT_TRUE(PillLook::hasOutline(QColor::fromRgbF(1, 1, 1, 0.2f)));

    // Fractions are rounded up so that the title is not cut: 20.2 + 16 = 36.2 becomes 37, and 12.4
    // + 5 = 17.4 becomes 18.
    EXPECT_EQ(PillLook::size(20.2, 12.4, true), QSizeF(37, 18)) << "bold: +16, never lower than 18";
    EXPECT_EQ(PillLook::size(20.2, 12.4, false), QSizeF(35, 18)) << "medium: +14";
    EXPECT_EQ(PillLook::size(40, 14.5, false), QSizeF(54, 20)) << "a tall title: +5";
}

TEST(PanelRules, TheBrandIsWholeSmallerBesideClosedUpButtonsOrGone) {
    // A name 100 wide, drawn no smaller than 0.6 of its size; closing up
    // the buttons gives 12.
    const struct {
        const char* name;
        double room;
        bool closesUp;
        double scale;
    } cases[] = {
        {"room for it: whole", 100, false, 1},
        {"more room: whole", 140, false, 1},
        {"a little short: closed up, never larger", 96, true, 1},
        {"short: closed up and smaller", 80, true, 0.95 * 92 / 100},
        {"just the smallest size", 48, true, 0.95 * 60 / 100},
        {"below that: gone", 47, false, 0.95 * 47 / 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelRules::brandClosesUp(c.room, 100, 12, 0.6), c.closesUp) << c.name;
        EXPECT_DOUBLE_EQ(PanelRules::brandScale(c.room, 100, 12, 0.6), c.scale) << c.name;
    }
    // Not measured yet: drawn at its size.
    EXPECT_DOUBLE_EQ(PanelRules::brandScale(0, 0, 12, 0.6), 1);
}

} // namespace
