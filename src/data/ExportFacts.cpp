#include "data/ExportFacts.h"

#include <algorithm>

#include "data/DateText.h"
#include "data/LanguageNames.h"

#include <QLocale>
#include <QSet>

#include <cmath>

namespace ExportFacts {

QDateTime startDate(const SavedSession& session) {
    return session.lines.isEmpty() ? session.date : session.lines.constFirst().date;
}

QDateTime endDate(const SavedSession& session) {
    return session.lines.isEmpty() ? session.date : session.lines.constLast().date;
}

qsizetype spokenLineCount(const SavedSession& session) {
    return std::count_if(session.lines.begin(), session.lines.end(),
                         [](const SavedSession::Line& line) { return !line.unrecognized; });
}

double secondsBetween(const QDateTime& from, const QDateTime& to) {
    if (!from.isValid() || !to.isValid()) {
        return 0;
    }
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

std::int64_t wholeSeconds(double seconds) {
    // Far beyond any session; keeps the conversion defined.
    constexpr double limit = 1e15;
    if (!(seconds > 0)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(std::min(seconds, limit)));
}

QString relativeClock(double seconds) {
    // Written once per transcript line: two-digit fields by hand, not through
    // a format string.
    const std::int64_t total = wholeSeconds(seconds);
    const auto twoDigits = [](QString& out, std::int64_t value) {
        out += QLatin1Char(char('0' + value / 10));
        out += QLatin1Char(char('0' + value % 10));
    };
    QString text;
    text.reserve(8);
    if (total >= 3600) {
        text += QString::number(total / 3600);
        text += QLatin1Char(':');
    }
    twoDigits(text, total % 3600 / 60);
    text += QLatin1Char(':');
    twoDigits(text, total % 60);
    return text;
}

QString durationText(std::int64_t total) {
    total = std::max<std::int64_t>(total, 0);
    const auto h = static_cast<long long>(total / 3600);
    const auto m = static_cast<long long>(total % 3600 / 60);
    const auto s = static_cast<long long>(total % 60);
    if (total < 60) {
        return QString::number(s) + QStringLiteral(" 秒");
    }
    if (total < 3600) {
        return QString::asprintf("%lld 分 %02lld 秒", m, s);
    }
    return QString::asprintf("%lld 小时 %02lld 分 %02lld 秒", h, m, s);
}

QString headerDate(const QDateTime& date) {
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    return chinese.toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString clockTime(const QDateTime& date) {
    return DateText::LocalClock().text(date);
}

QString languageLabel(const QString& code) {
    return LanguageNames::labelOf(code);
}

QString sourceLabel(const QString& source) {
    return source.isEmpty() ? QStringLiteral("系统音频") : source;
}

QString documentTitle(const SavedSession& session, const SessionSummary* summary,
                      const QString& headerDate) {
    if (summary) {
        if (const QString title = summary->title.trimmed(); !title.isEmpty()) {
            return title;
        }
    }
    if (session.title) {
        if (const QString title = session.title->trimmed(); !title.isEmpty()) {
            return title;
        }
    }
    return QStringLiteral("Quillmere 语音转写记录 · ") + headerDate;
}

QList<SavedSession::Term> uniqueTerms(const QList<SavedSession::Term>& terms) {
    QList<SavedSession::Term> kept;
    QSet<QString> seen;
    for (const SavedSession::Term& term : terms) {
        const QString key = term.term.trimmed().toLower();
        if (key.isEmpty() || seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        kept.append(term);
    }
    return kept;
}

} // namespace ExportFacts
