#pragma once

#include "app/TranscriptTypes.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

// The transcript on screen, oldest line first. Rows are inserted, changed
// and removed one by one (never a reset for an append or a trim), so a view
// over 20,000 lines stays cheap.
class TranscriptModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TextRole,
        SpeakerRole,
        PendingCorrectionRole,
        UncertainWordsRole,
        DateRole,
        TimeTextRole, // "HH:mm" in local time
        OriginalTextRole,
        UserEditedRole,
        SpeakerKindRole,  // Speaker::Kind; the speaker role keeps the text shown
        UnrecognizedRole, // stands for speech that could not be recognised
    };
    Q_ENUM(Role)

    // The live transcript keeps at most this many lines, the newest.
    static constexpr int lineLimit = 20000;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<TranscriptLine>& lines() const { return lines_; }
    int count() const { return int(lines_.size()); }
    bool isEmpty() const { return lines_.isEmpty(); }
    const TranscriptLine& at(int index) const { return lines_.at(index); }
    // Some line waits for its live correction; kept as the rows change, so
    // asking costs nothing however long the transcript.
    bool hasPendingCorrection() const { return pendingCorrections_ > 0; }

    // The last `count` lines (all of them when there are fewer), oldest first.
    QList<TranscriptLine> newest(qsizetype count) const;

    // First match from the start, and from the end.
    std::optional<int> indexOf(const QUuid& id) const;
    std::optional<int> lastIndexOf(const QUuid& id) const;

    void append(const TranscriptLine& line);
    void insert(int index, const TranscriptLine& line);
    void removeAt(int index);
    // Removes the oldest lines until at most `count` remain.
    void keepNewest(int count);
    void replace(int index, const TranscriptLine& line);
    // Sets the text of each (row, text); one change notice for each run of
    // rows given in ascending order one after the other, so that thousands
    // of lines rewritten at once stay one step for the views.
    void replaceTexts(const std::vector<std::pair<int, QString>>& rows);
    void setLines(const QList<TranscriptLine>& lines);

Q_SIGNALS:
    void countChanged();

private:
    QList<TranscriptLine> lines_;
    int pendingCorrections_ = 0;
};
