/*
 * Checks, table by table, which keys commit, cancel or break a line in the editor, and when a
 * draft is shown beside the text it is compared with. The comparison test chains two rules:
 * referenceText picks the text to compare with, and its result goes to showsComparison together
 * with the draft. The rules take plain values, so no application state is built, and a failing
 * case prints its name.
 */
#include "ui/panel/LineEditorRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Action = LineEditorRules::KeyAction;

// Shift, Alt and Ctrl turn Return into a line break, while the Meta and keypad bits must not
// count. Keypad Enter arrives with KeypadModifier set, so a rule that asked for no modifiers at
// all would stop it from committing.
TEST(LineEditorRules, WhatAKeyDoes) {
    struct Case {
        const char* name;
        int key;
        int modifiers;
        Action expected;
    } const cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, Action::Commit},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Action::Commit},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, Action::LineBreak},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, Action::LineBreak},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, Action::LineBreak},
        {"Shift+keypad Enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, Action::LineBreak},
        {"Super+Return still saves", Qt::Key_Return, Qt::MetaModifier, Action::Commit},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, Action::Cancel},
        {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier, Action::Cancel},
        {"a letter", Qt::Key_A, Qt::NoModifier, Action::None},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, Action::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineEditorRules::keyAction(c.key, c.modifiers), c.expected) << c.name;
    }
}

// An empty variant means the line was never edited, so its current text is the reference.
TEST(LineEditorRules, ComparisonLine) {
    const QString recognised = QStringLiteral("今天讨论 Kubernetes");
    struct Case {
        const char* name;
        QString draft;
        QVariant originalText;
        QString text;
        bool shown;
    } const cases[] = {
        {"untouched", recognised, {}, recognised, false},
        {"only outer blanks and breaks added", "  " + recognised + "\n", {}, recognised, false},
        {"one character changed", QStringLiteral("今天讨论 Kubernetez"), {}, recognised, true},
        {"a break inside counts", QStringLiteral("今天讨论\nKubernetes"), {}, recognised, true},
        {"emptied", QString(), {}, recognised, true},
        // Edited before: the comparison is with the first recognised text.
        {"back to the first text", recognised, recognised, QStringLiteral("上次的修改"), false},
        {"same as the previous edit", QStringLiteral("上次的修改"), recognised, QStringLiteral("上次的修改"), true},
    };
    for (const Case& c : cases) {
        const QString reference = LineEditorRules::referenceText(c.originalText, c.text);
        EXPECT_EQ(LineEditorRules::showsComparison(c.draft, reference), c.shown) << c.name;
    }
    EXPECT_EQ(LineEditorRules::comparisonText(recognised), QStringLiteral("原文对照：今天讨论 Kubernetes"));
    // A variant holding an empty string is still valid, so validity and not emptiness decides;
    // otherwise "x" would come back.
    EXPECT_EQ(LineEditorRules::referenceText(QVariant(QString()), QStringLiteral("x")), QString())
        << "an empty recognised text is still the reference";
}

} // namespace
