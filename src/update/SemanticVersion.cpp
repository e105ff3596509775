#include "update/SemanticVersion.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::optional<std::int64_t> parseSegment(QStringView piece) {
    if (piece.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    for (QChar c : piece) {
        if (!isAsciiDigit(c)) {
            return std::nullopt;
        }
        const int digit = c.unicode() - '0';
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

qsizetype digitRunEnd(QStringView text, qsizetype from) {
    while (from < text.size() && isAsciiDigit(text[from])) {
        ++from;
    }
    return from;
}

std::weak_ordering compareNumbers(QStringView a, QStringView b) {
    while (a.size() > 1 && a.front() == QLatin1Char('0')) {
        a = a.mid(1);
    }
    while (b.size() > 1 && b.front() == QLatin1Char('0')) {
        b = b.mid(1);
    }
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
}

} // namespace

std::weak_ordering comparePrereleaseTexts(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            const auto order =
                compareNumbers(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j));
            if (order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        const char16_t x = a[i].toCaseFolded().unicode();
        const char16_t y = b[j].toCaseFolded().unicode();
        if (x != y) {
            return x <=> y;
        }
        ++i;
        ++j;
    }
    if (const auto order = (a.size() - i) <=> (b.size() - j); order != 0) {
        return order;
    }
    // "Beta" and "beta", or "01" and "1", are equivalent: neither is newer, so
    // the same release written two ways is never offered as an update. They
    // stay unequal, since equality compares the texts themselves.
    return std::weak_ordering::equivalent;
}

std::optional<SemanticVersion> SemanticVersion::parse(const QString& input) {
    QString text = input.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V'))) {
        text.remove(0, 1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (const qsizetype plus = text.indexOf(QLatin1Char('+')); plus >= 0) {
        text.truncate(plus);
    }
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString core = dash >= 0 ? text.left(dash) : text;
    if (core.isEmpty()) {
        return std::nullopt;
    }
    SemanticVersion version;
    for (QStringView piece : QStringView(core).split(QLatin1Char('.'))) {
        const auto value = parseSegment(piece);
        if (!value) {
            return std::nullopt;
        }
        version.segments.push_back(*value);
    }
    if (dash >= 0) {
        const QString pre = text.mid(dash + 1).trimmed();
        if (pre.isEmpty()) {
            return std::nullopt;
        }
        version.prerelease = pre;
    }
    return version;
}

QString SemanticVersion::description() const {
    QStringList parts;
    for (std::int64_t s : segments) {
        parts << QString::number(s);
    }
    QString text = parts.join(QLatin1Char('.'));
    if (prerelease && !prerelease->isEmpty()) {
        text += QLatin1Char('-') + *prerelease;
    }
    return text;
}

namespace {

std::weak_ordering compareSegments(const SemanticVersion& a, const SemanticVersion& b) {
    const size_t n = std::max(a.segments.size(), b.segments.size());
    for (size_t i = 0; i < n; ++i) {
        const std::int64_t x = i < a.segments.size() ? a.segments[i] : 0;
        const std::int64_t y = i < b.segments.size() ? b.segments[i] : 0;
        if (x != y) {
            return x <=> y;
        }
    }
    return std::weak_ordering::equivalent;
}

} // namespace

bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return compareSegments(a, b) == 0 &&
           a.prerelease.value_or(QString()) == b.prerelease.value_or(QString());
}

std::weak_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
    if (const auto order = compareSegments(a, b); order != 0) {
        return order;
    }
    if (a.prerelease.has_value() != b.prerelease.has_value()) {
        return a.prerelease ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (!a.prerelease) {
        return std::weak_ordering::equivalent;
    }
    return comparePrereleaseTexts(*a.prerelease, *b.prerelease);
}
