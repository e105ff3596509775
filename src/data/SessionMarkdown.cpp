#include "data/SessionMarkdown.h"
#include "data/ExportFacts.h"
#include "data/TextGraphemes.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

bool isASCIIAlphanumeric(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

struct CompiledPair {
    QRegularExpression pattern;
    QString right;
};

// Compiled once per document: the pairs in the order they are applied.
std::vector<CompiledPair> compilePairs(const QList<TermReplacement>& pairs) {
    struct Ranked {
        const TermReplacement* pair;
        qsizetype length;
    };
    std::vector<Ranked> ordered;
    for (const TermReplacement& pair : pairs) {
        if (!pair.wrong.isEmpty()) {
            ordered.push_back(Ranked{&pair, TextGraphemes::count(pair.wrong)});
        }
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Ranked& a, const Ranked& b) { return a.length > b.length; });
    std::vector<CompiledPair> compiled;
    for (const auto& [pair, length] : ordered) {
        const QList<uint> scalars = pair->wrong.toUcs4();
        QString pattern = QRegularExpression::escape(pair->wrong);
        if (!scalars.isEmpty() && isASCIIAlphanumeric(scalars.constFirst())) {
            pattern.prepend(QLatin1String("(?<![A-Za-z0-9_])"));
        }
        if (!scalars.isEmpty() && isASCIIAlphanumeric(scalars.constLast())) {
            pattern.append(QLatin1String("(?![A-Za-z0-9_])"));
        }
        QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        if (expression.isValid()) {
            compiled.push_back(CompiledPair{std::move(expression), pair->right});
        }
    }
    return compiled;
}

// Replaces every hit with the right side taken literally (no back-references).
QString applyCompiled(QString text, const std::vector<CompiledPair>& pairs) {
    for (const CompiledPair& pair : pairs) {
        QRegularExpressionMatchIterator it = pair.pattern.globalMatch(text);
        if (!it.hasNext()) {
            continue;
        }
        QString replaced;
        qsizetype cursor = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            replaced += QStringView(text).mid(cursor, match.capturedStart() - cursor);
            replaced += pair.right;
            cursor = match.capturedEnd();
        }
        replaced += QStringView(text).mid(cursor);
        text = std::move(replaced);
    }
    return text;
}

// A table cell stays on its row: bars escaped, line breaks (LF, CR and CRLF
// alike, since a lone CR also ends a Markdown line) turned into spaces.
QString tableCell(const QString& field) {
    QString cell = field.trimmed();
    cell.replace(QLatin1Char('|'), QLatin1String("\\|"));
    cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
    cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cell;
}

void appendSummary(QStringList& out, const SessionSummary& summary, const QDateTime& start) {
    out << QStringLiteral("## AI 结构化总结") << QString() << summary.overview << QString();
    if (!summary.takeaways.isEmpty()) {
        out << QStringLiteral("### 核心结论与要点");
        for (const QString& takeaway : summary.takeaways) {
            out << QStringLiteral("- ") + takeaway;
        }
        out << QString();
    }
    if (!summary.chapters.isEmpty()) {
        out << QStringLiteral("### 分段章节纪要");
        for (qsizetype k = 0; k < summary.chapters.size(); ++k) {
            const SessionSummary::Chapter& chapter = summary.chapters.at(k);
            out << QStringLiteral("#### %1. ").arg(k + 1, 2, 10, QLatin1Char('0')) + chapter.title +
                       QStringLiteral(" (`") +
                       ExportFacts::relativeClock(
                           ExportFacts::secondsBetween(start, chapter.startDate)) +
                       QStringLiteral(" – ") +
                       ExportFacts::relativeClock(
                           ExportFacts::secondsBetween(start, chapter.endDate)) +
                       QStringLiteral("`)");
            if (!chapter.summary.isEmpty()) {
                out << chapter.summary;
            }
            for (const QString& point : chapter.points) {
                out << QStringLiteral("- ") + point;
            }
            out << QString();
        }
    }
}

void appendTermTable(QStringList& out, const QList<SavedSession::Term>& terms) {
    out << QStringLiteral("## 专业术语词典") << QString()
        << QStringLiteral("| 术语 | 英文全称 | 释义 |") << QStringLiteral("| :--- | :--- | :--- |");
    for (const SavedSession::Term& term : terms) {
        QString expansion = tableCell(term.expansion);
        if (term.expansion.compare(term.term, Qt::CaseInsensitive) == 0 || expansion.isEmpty()) {
            expansion = QStringLiteral("—");
        }
        out << QStringLiteral("| **") + tableCell(term.term) + QStringLiteral("** | ") + expansion +
                   QStringLiteral(" | ") + tableCell(term.explanation) + QStringLiteral(" |");
    }
    out << QString();
}

} // namespace

QString renderSessionMarkdown(const SavedSession& session,
                              const std::optional<SessionSummary>& summary, const QString& scene) {
    const QDateTime start = ExportFacts::startDate(session);
    const QDateTime end = ExportFacts::endDate(session);
    const QString date = ExportFacts::headerDate(start);
    const QString title = ExportFacts::documentTitle(session, summary ? &*summary : nullptr, date);
    const std::int64_t seconds = ExportFacts::wholeSeconds(ExportFacts::secondsBetween(start, end));

    QStringList out;
    out.reserve(session.lines.size() + 64);
    out << QStringLiteral("# ") + title << QString();
    out << QStringLiteral("> **时间**：") + date + QStringLiteral(" ｜ **时长**：") +
               formatSessionDuration(seconds) + QStringLiteral(" ｜ **音频源**：") +
               ExportFacts::sourceLabel(session.source) + QStringLiteral(" ｜ **语言**：") +
               ExportFacts::languageLabel(session.language) + QStringLiteral(" ｜ **统计**：") +
               QString::number(ExportFacts::spokenLineCount(session)) + QStringLiteral(" 句 · ") +
               QString::number(session.terms.size()) + QStringLiteral(" 术语");
    if (const QString trimmedScene = scene.trimmed(); !trimmedScene.isEmpty()) {
        out << QStringLiteral("> **场景背景**：") + trimmedScene;
    }
    out << QString();

    if (summary) {
        appendSummary(out, *summary, start);
    }
    if (const auto terms = markdownDictionaryTerms(session.terms); !terms.isEmpty()) {
        appendTermTable(out, terms);
    }

    out << QStringLiteral("## 转写时间轴") << QString();
    if (session.lines.isEmpty()) {
        out << QStringLiteral("_暂无转写文本_");
    } else {
        const auto pairs = compilePairs(summary ? summary->replacements : QList<TermReplacement>{});
        for (const SavedSession::Line& line : session.lines) {
            QString row =
                QStringLiteral("- `") + ExportFacts::clockTime(line.date) + QLatin1Char('`');
            if (const std::optional<QString> speaker = Speaker::textOf(line.speaker)) {
                row += QStringLiteral(" `[") + *speaker + QStringLiteral("]`");
            }
            // Lost speech is said so in italics, with no term put right in it.
            out << row + QLatin1Char(' ') +
                       (line.unrecognized ? QLatin1Char('_') + line.text + QLatin1Char('_')
                                          : applyCompiled(line.text, pairs));
        }
    }
    out << QString();
    return out.join(QLatin1Char('\n'));
}

QList<SavedSession::Term> markdownDictionaryTerms(const QList<SavedSession::Term>& terms) {
    return ExportFacts::uniqueTerms(terms);
}

QString formatSessionDuration(std::int64_t seconds) {
    return ExportFacts::durationText(seconds);
}

QString applySummaryReplacements(const QString& text, const QList<TermReplacement>& pairs) {
    if (pairs.isEmpty()) {
        return text;
    }
    return applyCompiled(text, compilePairs(pairs));
}
