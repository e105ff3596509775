#include "llm/SessionSummarizer.h"

#include "data/SessionLog.h"
#include "llm/SummaryChunks.h"
#include "llm/SummaryGlossary.h"

#include <algorithm>

namespace SessionSummarizer {

namespace {

const Error cancelled{Error::Kind::Cancelled};

// One call with one retry after a failure that is no cancellation. The
// result's error is the second failure; nullopt means the caller must end
// with a cancellation.
template <typename Call>
auto callWithRetry(const Call& call, const std::stop_token& stop)
    -> std::optional<decltype(call())> {
    auto result = call();
    if (!result && !result.error().isCancellation()) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        result = call();
    }
    if (!result && result.error().isCancellation()) {
        return std::nullopt;
    }
    return result;
}

QList<SessionSummary::Chapter> chaptersOf(const ChunkSummaryPayload& reply,
                                          const LineChunk& chunk) {
    QList<SessionSummary::Chapter> chapters;
    for (const ChunkSectionDraft& section : reply.sections) {
        const QString title = section.title.trimmed();
        const QString summary = section.summary.trimmed();
        if (title.isEmpty() && summary.isEmpty()) {
            continue;
        }
        QStringList points;
        for (const QString& point : section.points) {
            if (!point.trimmed().isEmpty()) {
                points.append(point.trimmed());
            }
        }
        chapters.append(SessionSummary::Chapter{
            .title = title.isEmpty() ? QStringLiteral("分段纪要") : title,
            .summary = summary,
            .points = points,
            .startLineIndex = chunk.startLineIndex,
            .endLineIndex = chunk.endLineIndex,
            .startDate = chunk.startDate,
            .endDate = chunk.endDate,
        });
    }
    if (chapters.isEmpty()) {
        chapters.append(fallbackChapter(chunk));
    }
    return chapters;
}

QString firstTitle(const QList<SessionSummary::Chapter>& chapters) {
    return chapters.isEmpty() ? QStringLiteral("语音转写结构化纪要") : chapters.first().title;
}

// Title, overview and takeaways taken from the chapters themselves.
void fillFromChapters(SessionSummary& summary) {
    summary.title = firstTitle(summary.chapters);
    QStringList summaries;
    for (qsizetype i = 0; i < std::min<qsizetype>(summary.chapters.size(), 4); ++i) {
        if (!summary.chapters[i].summary.isEmpty()) {
            summaries.append(summary.chapters[i].summary);
        }
    }
    summary.overview = summaries.join(QLatin1Char(' '));
    summary.takeaways.clear();
    for (const SessionSummary::Chapter& chapter : summary.chapters) {
        for (const QString& point : chapter.points) {
            if (summary.takeaways.size() < 6) {
                summary.takeaways.append(point);
            }
        }
    }
}

} // namespace

QString Error::description() const {
    return QStringLiteral("已取消");
}

std::expected<std::optional<SessionSummary>, Error>
summarize(const SavedSession& session, const QStringList& userTerms, const QString& scene,
          const LLMClient& client, const Progress& progress, std::stop_token stop) {
    const auto report = [&](int done, int total) {
        if (progress) {
            progress(done, total);
        }
    };
    if (session.lines.isEmpty()) {
        return std::nullopt;
    }
    const bool available = client.isAvailable(stop);
    if (stop.stop_requested()) {
        return std::unexpected(cancelled);
    }
    if (!available) {
        return std::nullopt;
    }
    const QList<LineChunk> chunks = makeChunks(session.lines, client.summaryChunkCharacterBudget());
    if (chunks.isEmpty()) {
        return std::nullopt;
    }
    const QList<UserTerms::Entry> entries = UserTerms::entries(userTerms);
    const KnownTermIndex index = knownTermIndex(session.terms, entries);
    const int total = int(chunks.size()) + 1;
    report(0, total);

    QList<TermReplacement> replacements;
    for (const UserTerms::Entry& entry : entries) {
        for (const QString& alias : entry.aliases) {
            replacements.append(TermReplacement{alias, entry.canonical});
        }
    }

    SessionSummary summary;
    int successes = 0;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const LineChunk& chunk = chunks[i];
        if (stop.stop_requested()) {
            return std::unexpected(cancelled);
        }
        const QStringList hints =
            glossaryHints(session.terms, entries, chunk.text, client.summaryGlossaryLimit());
        if (stop.stop_requested()) {
            return std::unexpected(cancelled);
        }
        const auto reply = callWithRetry(
            [&] { return client.summarizeChunk(chunk.text, hints, scene, stop); }, stop);
        if (!reply) {
            return std::unexpected(cancelled);
        }
        if (*reply) {
            ++successes;
            summary.chapters.append(chaptersOf(**reply, chunk));
            if ((*reply)->replacements) {
                replacements.append(*(*reply)->replacements);
            }
        } else {
            sessionLog(QStringLiteral("summarizeChunk[%1] failed: ").arg(i) +
                       reply->error().description());
            summary.chapters.append(fallbackChapter(chunk));
        }
        report(int(i) + 1, total);
    }
    if (successes == 0) {
        return std::nullopt;
    }

    if (stop.stop_requested()) {
        return std::unexpected(cancelled);
    }
    summary.replacements = sanitizeReplacements(replacements, index);
    const QString overviewText =
        overviewInput(summary.chapters, std::max(2 * client.summaryChunkCharacterBudget(), 2400));
    const QStringList hints =
        glossaryHints(session.terms, entries, overviewText, client.summaryGlossaryLimit());
    if (stop.stop_requested()) {
        return std::unexpected(cancelled);
    }
    const auto overview = callWithRetry(
        [&] { return client.summarizeOverview(overviewText, hints, scene, stop); }, stop);
    if (!overview) {
        return std::unexpected(cancelled);
    }
    if (!*overview) {
        sessionLog(QStringLiteral("summarizeOverview failed: ") + overview->error().description());
    }
    report(total, total);

    if (*overview && !(*overview)->overview.trimmed().isEmpty()) {
        const OverviewSummaryPayload& reply = **overview;
        const QString title = reply.title.trimmed();
        summary.title = title.isEmpty() ? firstTitle(summary.chapters) : title;
        summary.overview = reply.overview.trimmed();
        for (const QString& takeaway : reply.takeaways) {
            if (!takeaway.trimmed().isEmpty()) {
                summary.takeaways.append(takeaway.trimmed());
            }
        }
    } else {
        // An empty overview counts as a failure, but is not logged.
        fillFromChapters(summary);
    }
    return summary;
}

} // namespace SessionSummarizer
