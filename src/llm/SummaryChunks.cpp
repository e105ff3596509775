#include "llm/SummaryChunks.h"

#include "data/TextGraphemes.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace SessionSummarizer {

namespace {

QString clockTime(const QDateTime& date) {
    // QDateTime::toString with a format always uses the C locale.
    return date.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString cut(const QString& text, qsizetype limit) {
    return TextGraphemes::count(text) > limit
               ? TextGraphemes::left(text, limit) + QStringLiteral("…")
               : text;
}

QString chapterHead(const SessionSummary::Chapter& chapter) {
    return QStringLiteral("[") + clockTime(chapter.startDate) + QStringLiteral("] ") +
           chapter.title + QStringLiteral("：") + chapter.summary;
}

QString chapterLine(const SessionSummary::Chapter& chapter) {
    QString line = chapterHead(chapter);
    if (!chapter.points.isEmpty()) {
        line += QStringLiteral(" 要点：") + chapter.points.join(QStringLiteral("；"));
    }
    return line;
}

class ChunkBuilder {
public:
    ChunkBuilder(const QList<SavedSession::Line>& lines) : lines_(lines) {}

    void add(const QString& formatted) {
        length_ += (pending_.isEmpty() ? 0 : 1) + TextGraphemes::count(formatted);
        pending_.append(formatted);
    }

    bool isEmpty() const { return pending_.isEmpty(); }
    qsizetype length() const { return length_; }

    void close(qsizetype end) {
        if (!pending_.isEmpty() && end >= start_) {
            chunks_.append(LineChunk{.startLineIndex = start_,
                                     .endLineIndex = end,
                                     .startDate = lines_[start_].date,
                                     .endDate = lines_[end].date,
                                     .text = pending_.join(QLatin1Char('\n'))});
        }
        pending_.clear();
        length_ = 0;
        start_ = end + 1;
    }

    QList<LineChunk> take() { return std::move(chunks_); }

private:
    const QList<SavedSession::Line>& lines_;
    QStringList pending_;
    qsizetype length_ = 0;
    qsizetype start_ = 0;
    QList<LineChunk> chunks_;
};

} // namespace

QString formatLine(const SavedSession::Line& line) {
    QString out = QStringLiteral("[") + clockTime(line.date) + QStringLiteral("] ");
    if (const std::optional<QString> speaker = Speaker::textOf(line.speaker)) {
        out += QStringLiteral("[") + *speaker + QStringLiteral("] ");
    }
    return out + line.text;
}

QList<LineChunk> makeChunks(const QList<SavedSession::Line>& lines, int budget) {
    if (lines.isEmpty()) {
        return {};
    }
    const qsizetype limit = std::max(budget, 300);
    const auto softLimit = qsizetype(double(limit) * 0.72);
    ChunkBuilder builder(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString formatted = formatLine(lines[i]);
        if (!builder.isEmpty()) {
            const qsizetype cost = TextGraphemes::count(formatted) + 1;
            // A clock going backwards gives a negative gap and never closes.
            const bool pause = lines[i - 1].date.msecsTo(lines[i].date) >= 10'000;
            if (builder.length() + cost > limit || (builder.length() >= softLimit && pause)) {
                builder.close(i - 1);
            }
        }
        builder.add(formatted);
    }
    builder.close(lines.size() - 1);
    return builder.take();
}

SessionSummary::Chapter fallbackChapter(const LineChunk& chunk) {
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d{2}:\d{2}:\d{2}\]\s*)"));
    QString first;
    for (const QString& line : chunk.text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            first = line;
            break;
        }
    }
    first.remove(stamp);
    return SessionSummary::Chapter{.title = QStringLiteral("时间段记录"),
                                   .summary = cut(first, 48),
                                   .points = {},
                                   .startLineIndex = chunk.startLineIndex,
                                   .endLineIndex = chunk.endLineIndex,
                                   .startDate = chunk.startDate,
                                   .endDate = chunk.endDate};
}

QString overviewInput(const QList<SessionSummary::Chapter>& chapters, int limit) {
    QStringList full;
    for (const SessionSummary::Chapter& chapter : chapters) {
        full.append(chapterLine(chapter));
    }
    const QString text = full.join(QLatin1Char('\n'));
    if (TextGraphemes::count(text) <= limit) {
        return text;
    }
    const qsizetype allowance =
        std::max<qsizetype>(limit / std::max<qsizetype>(chapters.size(), 1) - 16, 60);
    QStringList compact;
    for (const SessionSummary::Chapter& chapter : chapters) {
        compact.append(cut(chapterHead(chapter), allowance));
    }
    return TextGraphemes::left(compact.join(QLatin1Char('\n')), limit);
}

} // namespace SessionSummarizer
