#include "ui/panel/LineEditorRules.h"

#include "app/LongText.h"

LineEditorRules::KeyAction LineEditorRules::keyAction(int key, int modifiers) {
    switch (key) {
    case Qt::Key_Escape:
        return KeyAction::Cancel;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Qt gives Shift, Alt and Ctrl the roles that Shift, Option and
        // Command have on a Mac; the keypad flag of Enter is no modifier.
        constexpr int breaking = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
        return (modifiers & breaking) != 0 ? KeyAction::LineBreak : KeyAction::Commit;
    }
    default:
        return KeyAction::None;
    }
}

QString LineEditorRules::referenceText(const QVariant& originalText, const QString& text) {
    return originalText.isValid() && !originalText.isNull() ? originalText.toString() : text;
}

bool LineEditorRules::showsComparison(const QString& draft, const QString& reference) {
    return draft.trimmed() != reference;
}

QString LineEditorRules::comparisonText(const QString& reference) {
    return QStringLiteral("原文对照：") + LongText::shown(reference);
}

int LineEditorRules::draftLimit() {
    return int(LongText::shownCharacters);
}

QString LineEditorRules::pasteCutNotice() {
    return QStringLiteral("粘贴的内容过长，只保留了前面的部分（一句最多 %1 字）。")
        .arg(LongText::shownCharacters);
}
