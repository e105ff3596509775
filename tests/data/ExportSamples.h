#pragma once

// Sessions and summaries for the export tests, the page fixtures and the
// benchmark. Times are offsets in seconds from one fixed start,
// 2025-03-04T05:06:07Z (13:06:07 in Asia/Shanghai, the zone the tests run in).

#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QDateTime>

#include <QUuid>

#include <ctime>
#include <optional>

namespace ExportSamples {

// Pins the local time zone to one without daylight saving, so the expected
// clocks hold on any machine. Call before the first date is formatted.
inline void useFixedTimeZone() {
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

inline QDateTime at(double offsetSeconds) {
    const QDateTime start(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return start.addMSecs(static_cast<qint64>(offsetSeconds * 1000));
}

inline SavedSession::Line line(double offsetSeconds, const QString& text,
                               std::optional<QString> speaker = std::nullopt) {
    return SavedSession::Line{text, at(offsetSeconds), Speaker::fromText(speaker), std::nullopt};
}

inline SavedSession::Term term(const QString& name, const QString& expansion = {},
                               const QString& explanation = {}) {
    return SavedSession::Term{name, expansion, explanation};
}

inline SavedSession session(QList<SavedSession::Line> lines, QList<SavedSession::Term> terms = {}) {
    SavedSession s;
    s.id = QUuid(QStringLiteral("{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"));
    s.date = at(0);
    s.language = QStringLiteral("auto");
    s.source = QStringLiteral("系统音频");
    s.lines = std::move(lines);
    s.terms = std::move(terms);
    return s;
}

inline SessionSummary::Chapter chapter(const QString& title, std::int64_t first, std::int64_t last,
                                       double startOffset, double endOffset) {
    return SessionSummary::Chapter{title, {}, {}, first, last, at(startOffset), at(endOffset)};
}

// A long session: `lineCount` lines three seconds apart that mention the
// terms and a few misheard forms, `termCount` terms and a summary of
// `chapterCount` chapters with corrections.
inline SavedSession largeSession(int lineCount, int termCount) {
    QList<SavedSession::Term> terms;
    for (int i = 0; i < termCount; ++i) {
        terms.append(term(QStringLiteral("Term%1").arg(i), QStringLiteral("Expansion %1").arg(i),
                          QStringLiteral("第 %1 个术语的解释。").arg(i)));
    }
    QList<SavedSession::Line> lines;
    lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        lines.append(line(i * 3.0,
                          QStringLiteral("第 %1 句：我们讨论 Term%2 和 term%3 的部署，还有 "
                                         "kuber nets 与 <script> 的细节。")
                              .arg(i)
                              .arg(i % qMax(termCount, 1))
                              .arg((i * 7) % qMax(termCount, 1)),
                          i % 2 ? std::optional<QString>(QStringLiteral("对方"))
                                : std::optional<QString>(QStringLiteral("我"))));
    }
    return session(std::move(lines), std::move(terms));
}

inline SessionSummary largeSummary(int chapterCount, int lineCount) {
    SessionSummary summary;
    summary.title = QStringLiteral("长会话");
    summary.overview = QStringLiteral("本场讨论了 Term1 与 Kubernetes。");
    summary.takeaways = {QStringLiteral("Term2 很重要"), QStringLiteral("kuber nets 需校准")};
    const int per = qMax(lineCount / qMax(chapterCount, 1), 1);
    for (int k = 0; k < chapterCount; ++k) {
        auto c = chapter(QStringLiteral("第 %1 章 Term%1").arg(k), k * per, (k + 1) * per - 1,
                         k * per * 3.0, ((k + 1) * per - 1) * 3.0);
        c.summary = QStringLiteral("本章讲 Term%1。").arg(k + 3);
        c.points = {QStringLiteral("要点 Term%1").arg(k), QStringLiteral("要点二")};
        summary.chapters.append(c);
    }
    summary.replacements = {
        TermReplacement{QStringLiteral("kuber nets"), QStringLiteral("Kubernetes")}};
    return summary;
}

} // namespace ExportSamples
