/*
 * Pins down the rules behind a transcript row by calling them with plain values and comparing the
 * answers, without drawing a row. The pointer tests go from geometry to meaning: a position and
 * row size give a zone, a zone and click count give an action, and the hover coordinator remembers
 * which one line is active and in which zone. The remaining tests start from a line's pending and
 * edited flags and check what follows from them: badge, revert button, tint, spoken text,
 * shortened text and context menu. Most are tables whose case name is printed on failure.
 */
#include "app/TranscriptModel.h"
#include "ui/panel/TranscriptHoverCoordinator.h"
#include "ui/panel/TranscriptRowMenu.h"
#include "ui/panel/TranscriptRowRules.h"
#include "ui/panel/TranscriptRowZones.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using Zone = TranscriptHoverCoordinator::Zone;
using TranscriptRowZones::PressAction;

// One pointer position at a fixed height of 10 in a row 20 high. Both flags matter to the result:
// without canEdit neither button has a zone, and without isUserEdited the revert zone falls back
// to Row.
struct ZoneCase {
    const char* name;
    qreal width;
    qreal x;
    bool canEdit;
    bool isUserEdited;
    Zone expected;
};

// Rows 20 px high; the pointer at mid-height unless the case is about the
// edges. The widths are where the zones appear and vanish.
TEST(TranscriptRowZones, ZoneUnderThePointer) {
    // The buttons are measured from the right edge, so in a 300 wide row edit covers 276 up to 300
    // and revert covers 254 up to 276, each including its left end but not its right. A zone also
    // needs its left end to be at least 5: at width 28 edit would start at 4 and is dropped, at 29
    // it starts at 5 and exists. Revert follows the same rule with 50 - 46 = 4 and 51 - 46 = 5.
    const ZoneCase cases[] = {
        {"wide row, text", 300, 100, true, true, Zone::Row},
        {"edit zone starts 24 from the right", 300, 276, true, true, Zone::EditButton},
        {"just left of the edit zone is revert", 300, 275.9, true, true, Zone::RevertButton},
        {"revert zone starts 46 from the right", 300, 254, true, true, Zone::RevertButton},
        {"left of the revert zone", 300, 253.9, true, true, Zone::Row},
        {"the right edge itself is outside", 300, 300, true, true, Zone::None},
        {"not edited: no revert zone", 300, 260, true, false, Zone::Row},
        {"pending: no zones at all", 300, 290, false, true, Zone::Row},
        {"28 wide: no edit zone", 28, 20, true, true, Zone::Row},
        {"29 wide: edit zone", 29, 5, true, false, Zone::EditButton},
        {"29 wide: left of it", 29, 4.9, true, false, Zone::Row},
        {"50 wide: no revert zone", 50, 10, true, true, Zone::Row},
        {"50 wide: edit zone still there", 50, 30, true, true, Zone::EditButton},
        {"51 wide: revert zone", 51, 5, true, true, Zone::RevertButton},
        {"left of the row", 300, -1, true, true, Zone::None},
    };
    for (const ZoneCase& c : cases) {
        EXPECT_EQ(TranscriptRowZones::zoneAt({c.x, 10}, {c.width, 20}, c.canEdit, c.isUserEdited), c.expected)
            << c.name;
    }
    // Height is half open like width: y = 20 in a row 20 high is already outside, while y = 0
    // still belongs to the row. This keeps a point on the border of two stacked rows from counting
    // for both.
    EXPECT_EQ(TranscriptRowZones::zoneAt({290, 20}, {300, 20}, true, true), Zone::None) << "below the row";
    EXPECT_EQ(TranscriptRowZones::zoneAt({290, 0}, {300, 20}, true, true), Zone::EditButton) << "top edge";
}

// A press is judged by its zone first and its click count second. On a button one click is enough,
// and a second click does not turn a revert into an edit. Anywhere else in the row only a double
// click acts. That double click yields Edit even when canEdit is false, so a caller must still
// handle a request to edit a pending line.
TEST(TranscriptRowZones, WhatAPressDoes) {
    struct Case {
        const char* name;
        qreal width;
        qreal x;
        bool canEdit;
        bool isUserEdited;
        int clicks;
        PressAction expected;
    } const cases[] = {
        {"single click on the text", 300, 100, true, true, 1, PressAction::None},
        {"double click on the text", 300, 100, true, true, 2, PressAction::Edit},
        {"single click on the pencil", 300, 290, true, false, 1, PressAction::Edit},
        {"single click on the revert tile", 300, 260, true, true, 1, PressAction::Revert},
        {"double click on the revert tile reverts", 300, 260, true, true, 2, PressAction::Revert},
        {"pending: the right edge does nothing", 300, 290, false, false, 1, PressAction::None},
        {"pending: a double click still asks", 300, 290, false, false, 2, PressAction::Edit},
        {"narrow row: a click at the right is the row", 28, 20, true, false, 1, PressAction::None},
        {"narrow row: a double click edits", 28, 20, true, false, 2, PressAction::Edit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranscriptRowZones::pressAction({c.x, 10}, {c.width, 20}, c.canEdit, c.isUserEdited, c.clicks),
                  c.expected)
            << c.name;
    }
}

// Follows one coordinator through a sequence, so the order of the steps matters: each expectation
// depends on the line and zone the previous step left behind, and the spies count signals from the
// start of the test.
TEST(TranscriptHoverCoordinator, OneRowAtATimeAndNoWakeWithinAZone) {
    TranscriptHoverCoordinator hover;
    QSignalSpy lineChanged(&hover, &TranscriptHoverCoordinator::activeLineIDChanged);
    QSignalSpy zoneChanged(&hover, &TranscriptHoverCoordinator::activeZoneChanged);

    hover.track(QStringLiteral("a"), 100, 10, 300, 20, true, false);
    EXPECT_EQ(hover.zoneFor(QStringLiteral("a")), Zone::Row);
    // Both points lie left of 276, where the edit zone of a 300 wide row begins, so the zone stays
    // Row. The counts of 1 come from the first track() alone, which went from no line to "a" and
    // from None to Row.
    hover.track(QStringLiteral("a"), 120, 12, 300, 20, true, false);
    EXPECT_EQ(lineChanged.count(), 1);
    EXPECT_EQ(zoneChanged.count(), 1) << "a move inside one zone wakes nobody";

    // At x = 290 the pointer is in the edit zone of the same line. Only the zone may change here,
    // so the line signal stays at 1.
    hover.track(QStringLiteral("a"), 290, 10, 300, 20, true, false);
    EXPECT_EQ(hover.zoneFor(QStringLiteral("a")), Zone::EditButton);
    EXPECT_EQ(lineChanged.count(), 1);

    // The pointer crosses into the next row before the first row's exit arrives.
    hover.set(QStringLiteral("b"), Zone::Row);
    // "b" is active by now, so the late exit of "a" must be ignored. If clear() dropped the active
    // line without comparing IDs, the highlight would vanish from the row the pointer has just
    // entered.
    hover.clear(QStringLiteral("a"));
    EXPECT_EQ(hover.activeLineID(), QStringLiteral("b"));
    EXPECT_EQ(hover.zoneFor(QStringLiteral("a")), Zone::None);
    EXPECT_EQ(hover.zoneFor(QStringLiteral("b")), Zone::Row);

    // Setting None on the active line gives up the line as well as the zone. An empty ID then
    // means that nothing is hovered, and asking for the zone of an empty ID must not match it.
    hover.set(QStringLiteral("b"), Zone::None);
    EXPECT_TRUE(hover.activeLineID().isEmpty());
    EXPECT_EQ(hover.activeZone(), Zone::None);
    EXPECT_EQ(hover.zoneFor(QString()), Zone::None) << "no active line is no line";

    hover.track(QStringLiteral("b"), 400, 10, 300, 20, true, false);
    EXPECT_TRUE(hover.activeLineID().isEmpty()) << "a point outside the row clears";
}

// What a row shows, from the line as the transcript model gives it.
TEST(TranscriptRowRules, StateOfTheLineAsTheRowShowsIt) {
    // The flags the row rules receive are not all typed in: userEdited is the model's answer and
    // is checked against the table before it is passed on. A missing original means the line was
    // never edited, whereas an empty original is a real one, so "乙" over "" counts as edited. Text
    // equal to its original does not. While a line is pending, its badge replaces the edited one
    // and revert is hidden, though the model still reports the edit.
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> originalText;
        bool pending;
        bool userEdited;
        QString badge;
        bool revert;
    } const cases[] = {
        {"as recognised", "甲", std::nullopt, false, false, "", false},
        {"edited by hand", "乙", "甲", false, true, "已改", true},
        {"edited back to the recognised text", "甲", "甲", false, false, "", false},
        {"edited to empty original", "乙", "", false, true, "已改", true},
        {"pending and edited", "乙", "甲", true, true, "AI校准中", false},
        {"pending", "甲", std::nullopt, true, false, "AI校准中", false},
    };
    for (const Case& c : cases) {
        // A new model for each case keeps the line under test at index 0.
        TranscriptModel model;
        TranscriptLine line;
        line.text = c.text;
        line.originalText = c.originalText;
        line.pendingCorrection = c.pending;
        model.append(line);
        const bool userEdited = model.data(model.index(0), TranscriptModel::UserEditedRole).toBool();
        EXPECT_EQ(userEdited, c.userEdited) << c.name;
        EXPECT_EQ(TranscriptRowRules::statusBadge(c.pending, userEdited), c.badge) << c.name;
        EXPECT_EQ(TranscriptRowRules::showsRevert(c.pending, userEdited), c.revert) << c.name;
        EXPECT_EQ(TranscriptRowRules::canEdit(c.pending), !c.pending) << c.name;
    }
}

// A tint needs a pointer somewhere in the row and a line that is not pending; which zone it is in
// makes no difference. The count is written without digit grouping and is empty for 0.
TEST(TranscriptRowRules, TintAndCount) {
    EXPECT_TRUE(TranscriptRowRules::tinted(Zone::Row, false));
    EXPECT_TRUE(TranscriptRowRules::tinted(Zone::EditButton, false));
    EXPECT_FALSE(TranscriptRowRules::tinted(Zone::Row, true)) << "a pending row never lights up";
    EXPECT_FALSE(TranscriptRowRules::tinted(Zone::None, false));
    EXPECT_EQ(TranscriptRowRules::countText(1), QStringLiteral("1 句"));
    EXPECT_EQ(TranscriptRowRules::countText(20000), QStringLiteral("20000 句"));
    EXPECT_TRUE(TranscriptRowRules::countText(0).isEmpty());
}

// What a screen reader says of a row: time, speaker and the whole line,
// and the badge a sighted reader sees beside it.
TEST(TranscriptRowRules, ARowIsSpokenWithItsTimeSpeakerTextAndBadge) {
    // Longer than the 2000 characters a row lays out, to show that speech gets the full text and
    // not the shortened one.
    const QString longLine(3000, QLatin1Char('a'));
    const struct {
        const char* name;
        QString time, speaker, text, badge, spoken;
    } cases[] = {
        {"speaker", "10:02:03", "对方", "你好。", "", "10:02:03 对方：你好。"},
        {"no speaker", "10:02:03", "", "你好。", "", "10:02:03 你好。"},
        {"pending", "10:02:03", "我", "在改。", "AI校准中", "10:02:03 我：在改。（AI校准中）"},
        {"long line whole", "00:00:01", "", longLine, "", "00:00:01 " + longLine},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptRowRules::spokenLine(c.time, c.speaker, c.text, c.badge), c.spoken) << c.name;
    }
}

// Flattens a menu to its titles so that order and content can be compared in one go. Separators
// become "---" and keep their place, so positions in this list match those in the entries.
QStringList titlesOf(const std::vector<TranscriptRowMenu::Entry>& entries) {
    QStringList titles;
    for (const auto& entry : entries) {
        titles << (entry.isSeparator ? QStringLiteral("---") : entry.title);
    }
    return titles;
}

// What a row lays out of a long line: its first 2,000 user-perceived
// characters, never half of one, and a note of where the rest is.
TEST(TranscriptRowRules, ALongLineShowsItsStartAndSaysSo) {
    // Three emoji joined by two zero width joiners: 3 * 2 + 2 = 8 UTF-16 units that a reader sees
    // as one character. Counting units instead of characters would therefore cut far too early, or
    // in the middle of the family.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const struct {
        const char* name;
        QString text;
        QString shown;
        bool noted;
    } cases[] = {
        {"short", QStringLiteral("一句话"), QStringLiteral("一句话"), false},
        {"exactly the limit", QString(2000, QChar(0x5B57)), QString(2000, QChar(0x5B57)), false},
        {"one past it", QString(2001, QLatin1Char('a')),
         QString(2000, QLatin1Char('a')) + QChar(0x2026), true},
        {"emoji across the cut", QString(1999, QLatin1Char('a')) + family + family,
         QString(1999, QLatin1Char('a')) + family + QChar(0x2026), true},
        {"2000 emoji are no more than 2000 characters", family.repeated(2000),
         family.repeated(2000), false},
    };
    // The text and the note must agree: the note is present just when something was left out. In
    // the emoji case 1999 letters and one family make 2000 characters in 2007 units, so the second
    // family is dropped and an ellipsis added. 2000 families are 16,000 units and still stay
    // whole.
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptRowRules::shownText(c.text), c.shown) << c.name;
        EXPECT_EQ(!TranscriptRowRules::cutNote(c.text).isEmpty(), c.noted) << c.name;
    }
    // 4 * 1024 * 1024 is 4,194,304, which the note writes with digit grouping. It names the full
    // length next to the limit.
    EXPECT_EQ(TranscriptRowRules::cutNote(QString(4 * 1024 * 1024, QLatin1Char('a'))),
              QStringLiteral("仅显示前 2000 字（全文 4,194,304 字），右键「复制此句」可复制全文"));
}

TEST(TranscriptRowMenu, ItemsFollowTheLinesState) {
    using TranscriptRowMenu::Action;
    // The arguments are whether the line can be edited and whether the user has edited it. Revert
    // appears only when both hold.
    EXPECT_EQ(titlesOf(TranscriptRowMenu::entries(true, false)),
              (QStringList{"编辑此句", "复制此句", "---", "删除此句（可撤销）"}));
    const auto edited = TranscriptRowMenu::entries(true, true);
    EXPECT_EQ(titlesOf(edited), (QStringList{"编辑此句", "恢复原始转写", "复制此句", "---", "删除此句（可撤销）"}));
    // The separator takes up index 3, which puts delete at 4 in the edited menu. Adding an entry
    // before it shifts these positions.
    EXPECT_EQ(edited[1].action, Action::Revert);
    EXPECT_EQ(edited[4].action, Action::Delete);
    EXPECT_EQ(edited[4].icon, QStringLiteral("trash"));

    // Waiting for its correction: no editing, only the text as it is now.
    const auto pending = TranscriptRowMenu::entries(false, true);
    // The first entry only explains the wait: it is disabled, has no icon and carries no action.
    // The line is marked as edited too, and revert is still not offered.
    EXPECT_EQ(titlesOf(pending), (QStringList{"AI 修正确认中，定稿后可修改", "复制当前文本"}));
    EXPECT_FALSE(pending[0].isEnabled);
    EXPECT_EQ(pending[0].action, Action::None);
    EXPECT_TRUE(pending[0].icon.isEmpty());
    EXPECT_EQ(pending[1].action, Action::Copy);
}

} // namespace
