#include "ui/panel/TranscriptRowRules.h"

bool TranscriptRowRules::showsRevert(bool pendingCorrection, bool userEdited) {
    return canEdit(pendingCorrection) && userEdited;
}

QString TranscriptRowRules::statusBadge(bool pendingCorrection, bool userEdited) {
    if (pendingCorrection) {
        return QStringLiteral("AI校准中");
    }
    return userEdited ? QStringLiteral("已改") : QString();
}

bool TranscriptRowRules::tinted(Zone zone, bool pendingCorrection) {
    return zone != Zone::None && !pendingCorrection;
}

QString TranscriptRowRules::countText(int lines) {
    return lines > 0 ? QString::number(lines) + QStringLiteral(" 句") : QString();
}
