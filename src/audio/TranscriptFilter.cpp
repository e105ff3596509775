#include "audio/TranscriptFilter.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

namespace TranscriptFilter {

namespace {

constexpr float maxNoSpeechProb = 0.6f;
constexpr qsizetype repetitionCheckMinCharacters = 13;
constexpr qsizetype wordRatioMinWords = 8;
constexpr double minDistinctWordRatio = 0.3;
constexpr double minDistinctScalarRatio = 0.35;

bool hasLetterMarkOrDigit(const QString& text) {
    for (const char32_t scalar : text.toUcs4()) {
        switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            return true;
        default:
            break;
        }
    }
    return false;
}

// User-perceived characters (extended grapheme clusters).
qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

bool isDegenerateRepetition(const QString& text) {
    if (characterCount(text) < repetitionCheckMinCharacters) {
        return false;
    }
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= wordRatioMinWords) {
        const QSet<QString> distinct(words.begin(), words.end());
        return double(distinct.size()) / double(words.size()) < minDistinctWordRatio;
    }
    qsizetype scalars = 0;
    QSet<char32_t> distinct;
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::isSpace(scalar)) {
            continue;
        }
        ++scalars;
        distinct.insert(scalar);
    }
    if (scalars == 0) {
        return false;
    }
    return double(distinct.size()) / double(scalars) < minDistinctScalarRatio;
}

} // namespace

const QStringList& defaultHallucinationBlacklist() {
    static const QStringList phrases = {
        QStringLiteral("谢谢观看"),   QStringLiteral("感谢观看"),       QStringLiteral("字幕由"),
        QStringLiteral("字幕制作"),   QStringLiteral("请订阅"),         QStringLiteral("欢迎订阅"),
        QStringLiteral("请不吝点赞"), QStringLiteral("订阅"),           QStringLiteral("转发"),
        QStringLiteral("打赏"),       QStringLiteral("明镜与点点栏目"), QStringLiteral("本段涉及"),
    };
    return phrases;
}

bool isUsableSegment(const ASRSegment& segment, const QStringList& blacklist) {
    if (segment.noSpeechProb >= maxNoSpeechProb) {
        return false;
    }
    for (const QString& phrase : blacklist) {
        if (segment.text.contains(phrase, Qt::CaseSensitive)) {
            return false;
        }
    }
    if (segment.text.isEmpty()) {
        return false;
    }
    return hasLetterMarkOrDigit(segment.text);
}

std::optional<FilteredText> filter(const std::vector<ASRSegment>& segments,
                                   const QStringList& blacklist) {
    QStringList texts;
    QStringList words;
    for (const ASRSegment& segment : segments) {
        if (isUsableSegment(segment, blacklist)) {
            texts.append(segment.text);
            words.append(segment.lowConfidenceWords);
        }
    }
    // A pause comma between two Latin words is the recogniser splitting an
    // acronym or product name ("API、SDK"); between Chinese words it is real.
    static const QRegularExpression commaBetweenLatin(
        QStringLiteral("(?<=[A-Za-z])、(?=[A-Za-z])"));
    QString text = texts.join(QLatin1Char(' ')).trimmed();
    text.remove(commaBetweenLatin);
    if (text.isEmpty() || isDegenerateRepetition(text)) {
        return std::nullopt;
    }
    return FilteredText{text, words};
}

} // namespace TranscriptFilter
