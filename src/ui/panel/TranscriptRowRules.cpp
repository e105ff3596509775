/*
 * Turns a line's flags, text and model data into what its row shows or speaks. The functions hold
 * no state, so a row may call them in any order. spokenRow looks up the roles of one model row,
 * derives the badge through statusBadge and hands the pieces to spokenLine.
 */
#include "ui/panel/TranscriptRowRules.h"

#include "app/LongText.h"

#include <QLocale>

bool TranscriptRowRules::showsRevert(bool pendingCorrection, bool userEdited) {
    return canEdit(pendingCorrection) && userEdited;
}

QString TranscriptRowRules::statusBadge(bool pendingCorrection, bool userEdited) {
    // Pending wins over edited: with both flags set the badge is "AI校准中".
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

QString TranscriptRowRules::shownText(const QString& text) {
    return LongText::shown(text);
}

QString TranscriptRowRules::cutNote(const QString& text) {
    if (!LongText::isCut(text)) {
        return {};
    }
    // Counted in code units: counting the characters of megabytes would
    // cost what the cut saves, and for Chinese and Latin text they agree.
    return QStringLiteral("仅显示前 %1 字（全文 %2 字），右键「复制此句」可复制全文")
        .arg(LongText::shownCharacters)
        .arg(QLocale(QLocale::Chinese, QLocale::China).toString(text.size()));
}

// "00:05", "我", "你好" and "已改" give "00:05 我：你好（已改）"; without a speaker, "00:05 你好（已改）".
QString TranscriptRowRules::spokenLine(const QString& timeText, const QString& speaker,
                                       const QString& text, const QString& badge) {
    QString line = timeText;
    if (!speaker.isEmpty()) {
        line += QLatin1Char(' ') + speaker + QStringLiteral("：");
    } else {
        line += QLatin1Char(' ');
    }
    line += text;
    if (!badge.isEmpty()) {
        line += QStringLiteral("（") + badge + QStringLiteral("）");
    }
    // An empty time would otherwise leave the joining space in front.
    return line.trimmed();
}

QString TranscriptRowRules::spokenRow(const QAbstractItemModel* model, int row) {
    if (!model || row < 0 || row >= model->rowCount()) {
        return {};
    }
    const QHash<int, QByteArray> roles = model->roleNames();
    const QModelIndex index = model->index(row, 0);
    // Finds the role number by searching the hash for its name, and asks for role -1 when the
    // model lacks it. An invalid answer converts to an empty string or false, so that piece drops
    // out of the sentence.
    const auto value = [&](const char* name) { return model->data(index, roles.key(name, -1)); };
    return spokenLine(
        value("timeText").toString(), value("speaker").toString(), value("text").toString(),
        statusBadge(value("pendingCorrection").toBool(), value("userEdited").toBool()));
}
