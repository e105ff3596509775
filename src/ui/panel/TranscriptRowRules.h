#pragma once

#include "ui/panel/TranscriptHoverCoordinator.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a read-only transcript row shows of its line's state. A row reads the
// model's `pendingCorrection` and `userEdited` (the recognised text is kept
// and differs from the text) and asks here for the rest.
class TranscriptRowRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Zone = TranscriptHoverCoordinator::Zone;

    explicit TranscriptRowRules(QObject* parent = nullptr) : QObject(parent) {}

    // A line waiting for its correction may still change: no editing, no tiles.
    // A line standing for speech that could not be recognised holds no
    // words to edit.
    Q_INVOKABLE static bool canEdit(bool pendingCorrection, bool unrecognized = false) {
        return !pendingCorrection && !unrecognized;
    }
    // The revert tile and the menu's revert entry.
    Q_INVOKABLE static bool showsRevert(bool pendingCorrection, bool userEdited);
    // "AI校准中" while pending, else "已改" when edited by hand, else empty.
    Q_INVOKABLE static QString statusBadge(bool pendingCorrection, bool userEdited);
    // The row's hover tint; a pending row never lights up.
    Q_INVOKABLE static bool tinted(Zone zone, bool pendingCorrection);
    // The transcript header's count: "N 句", nothing without lines.
    Q_INVOKABLE static QString countText(int lines);
    // What the row lays out of its line: all of it, or the first part and
    // "…" (LongText); the line itself stays whole.
    Q_INVOKABLE static QString shownText(const QString& text);
    // Under a cut line: how much shows and where the rest is; empty for a
    // line shown whole.
    Q_INVOKABLE static QString cutNote(const QString& text);
    // What a screen reader says of the row: "时间 说话人：文本", the speaker
    // left out when the line has none, then the status badge; the whole
    // line, not the part laid out.
    Q_INVOKABLE static QString spokenLine(const QString& timeText, const QString& speaker,
                                          const QString& text, const QString& badge);
    // The same of a row of a transcript model (its roles by name); empty
    // for a row it does not have.
    Q_INVOKABLE static QString spokenRow(const QAbstractItemModel* model, int row);
};
