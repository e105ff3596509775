/*
 * Holds the transcript rows for the views and wraps each change in the notices Qt's model contract
 * asks for. Every change that can alter a line's pending mark also adjusts pendingCorrections_,
 * which is what lets hasPendingCorrection answer without a scan. Single-row edits and trims notify
 * only the rows they touch, while setLines resets the whole model. Calls that would change nothing
 * return before any signal is sent.
 */
#include "app/TranscriptModel.h"

#include <algorithm>

namespace {

int pendingIn(QList<TranscriptLine>::const_iterator begin,
              QList<TranscriptLine>::const_iterator end) {
    return int(std::count_if(begin, end,
                             [](const TranscriptLine& line) { return line.pendingCorrection; }));
}

} // namespace

int TranscriptModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    // An index that is invalid, out of range or from another model gives an empty value, so the
    // row lookup below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TranscriptLine& line = lines_.at(index.row());
    switch (role) {
    case IdRole:
        return line.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TextRole:
        return line.text;
    case SpeakerRole:
        return Speaker::textOf(line.speaker).value_or(QString());
    case SpeakerKindRole:
        return int(line.speaker.kind);
    case PendingCorrectionRole:
        return line.pendingCorrection;
    case UncertainWordsRole:
        return line.uncertainWords;
    case DateRole:
        return line.date;
    case TimeTextRole:
        return line.date.toLocalTime().toString(QStringLiteral("HH:mm"));
    // What a revert brings back: the text as recognised, before the model or
    // the user changed it.
    case OriginalTextRole:
        // recognizedText goes first because it predates the language model's correction;
        // originalText may already contain that correction. With neither present the role gives an
        // invalid QVariant, which differs from an empty string.
        if (const auto& first = line.recognizedText ? line.recognizedText : line.originalText) {
            return *first;
        }
        return QVariant();
    case UserEditedRole:
        return line.canRestore();
    case UnrecognizedRole:
        return line.unrecognized;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const {
    return {
        {IdRole, "lineId"},
        {TextRole, "text"},
        {SpeakerRole, "speaker"},
        {SpeakerKindRole, "speakerKind"},
        {PendingCorrectionRole, "pendingCorrection"},
        {UncertainWordsRole, "uncertainWords"},
        {DateRole, "date"},
        {TimeTextRole, "timeText"},
        {OriginalTextRole, "originalText"},
        {UserEditedRole, "userEdited"},
        {UnrecognizedRole, "unrecognized"},
    };
}

QList<TranscriptLine> TranscriptModel::newest(qsizetype count) const {
    // With 20 lines and a count of 50 the start would be -30; it is raised to 0 and the whole list
    // comes back.
    return lines_.mid(std::max<qsizetype>(0, lines_.size() - count));
}

std::optional<int> TranscriptModel::indexOf(const QUuid& id) const {
    for (int i = 0; i < count(); ++i) {
        if (lines_.at(i).id == id) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<int> TranscriptModel::lastIndexOf(const QUuid& id) const {
    // Searching from the end finds a recent line in few steps, however long the transcript.
    for (int i = count() - 1; i >= 0; --i) {
        if (lines_.at(i).id == id) {
            return i;
        }
    }
    return std::nullopt;
}

void TranscriptModel::append(const TranscriptLine& line) {
    insert(count(), line);
}

void TranscriptModel::insert(int index, const TranscriptLine& line) {
    // A position outside the list is moved to the nearest end instead of being refused: -1 inserts
    // at the top, and anything past count() appends.
    index = std::clamp(index, 0, count());
    beginInsertRows({}, index, index);
    lines_.insert(index, line);
    pendingCorrections_ += line.pendingCorrection;
    endInsertRows();
    Q_EMIT countChanged();
}

void TranscriptModel::removeAt(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    beginRemoveRows({}, index, index);
    // Must come before the removal, since afterwards this index names the following line or none.
    pendingCorrections_ -= lines_.at(index).pendingCorrection;
    lines_.removeAt(index);
    endRemoveRows();
    Q_EMIT countChanged();
}

void TranscriptModel::keepNewest(int keep) {
    // With 20005 lines and a keep of 20000 the excess is 5, so rows 0 to 4 go in one notice. A
    // negative keep counts as 0 and empties the list.
    const int excess = count() - std::max(keep, 0);
    if (excess <= 0) {
        return;
    }
    beginRemoveRows({}, 0, excess - 1);
    pendingCorrections_ -= pendingIn(lines_.cbegin(), lines_.cbegin() + excess);
    lines_.remove(0, excess);
    endRemoveRows();
    Q_EMIT countChanged();
}

void TranscriptModel::replace(int index, const TranscriptLine& line) {
    if (index < 0 || index >= count() || lines_.at(index) == line) {
        return;
    }
    // The difference is 1, 0 or -1 and needs the old line, so it is taken before the overwrite.
    pendingCorrections_ += int(line.pendingCorrection) - int(lines_.at(index).pendingCorrection);
    lines_[index] = line;
    const QModelIndex changed = this->index(index);
    Q_EMIT dataChanged(changed, changed);
}

void TranscriptModel::replaceTexts(const std::vector<std::pair<int, QString>>& rows) {
    std::optional<std::pair<int, int>> run;
    const auto notify = [this](std::pair<int, int> span) {
        Q_EMIT dataChanged(index(span.first), index(span.second));
    };
    for (const auto& [row, text] : rows) {
        if (row < 0 || row >= count() || lines_.at(row).text == text) {
            continue;
        }
        lines_[row].text = text;
        // Changed rows 3, 4, 5 and 9 give two notices, 3 to 5 and 9 alone. A skipped row also ends
        // a run: if row 4 already had its text, 3 and 5 are reported separately.
        if (run && run->second + 1 == row) {
            run->second = row;
            continue;
        }
        if (run) {
            notify(*run);
        }
        run = std::pair(row, row);
    }
    if (run) {
        notify(*run);
    }
}

void TranscriptModel::setLines(const QList<TranscriptLine>& lines) {
    if (lines == lines_) {
        return;
    }
    const bool countDiffers = lines.size() != lines_.size();
    beginResetModel();
    lines_ = lines;
    // The whole list was swapped, so the count is taken afresh instead of adjusted.
    pendingCorrections_ = pendingIn(lines_.cbegin(), lines_.cend());
    endResetModel();
    if (countDiffers) {
        Q_EMIT countChanged();
    }
}
