#include "data/DateText.h"

#include <QLocale>

#include <climits>
#include <cstdint>
#include <ctime>
#include <iterator>

namespace DateText {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// Days since 1970-01-01 to the proleptic Gregorian date (H. Hinnant's
// civil_from_days), as QDate counts.
Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

void putDigits(char16_t* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

} // namespace

void appendISO(QString& out, const QDateTime& date) {
    if (date.isValid()) {
        const std::int64_t seconds = floorDiv(date.toMSecsSinceEpoch(), 1000);
        const std::int64_t days = floorDiv(seconds, secondsPerDay);
        const int ofDay = int(seconds - days * secondsPerDay);
        const Civil civil = civilFromDays(days);
        // Four-digit years only; QDateTime writes others its own way.
        if (civil.year >= 0 && civil.year <= 9999) {
            char16_t text[] = u"0000-00-00T00:00:00Z";
            putDigits(text, int(civil.year), 4);
            putDigits(text + 5, civil.month, 2);
            putDigits(text + 8, civil.day, 2);
            putDigits(text + 11, ofDay / 3600, 2);
            putDigits(text + 14, ofDay / 60 % 60, 2);
            putDigits(text + 17, ofDay % 60, 2);
            out.append(QStringView(text, 20));
            return;
        }
    }
    out += date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    out += QLatin1Char('Z');
}

QString iso(const QDateTime& date) {
    QString text;
    text.reserve(20);
    appendISO(text, date);
    return text;
}

std::optional<QDateTime> parseISO(QStringView text) {
    if (text.size() != 20) {
        return std::nullopt;
    }
    // The position of every separator of "0000-00-00T00:00:00Z"; digits
    // everywhere else.
    static constexpr char16_t form[] = u"0000-00-00T00:00:00Z";
    int digits[14] = {};
    int next = 0;
    for (qsizetype i = 0; i < 20; ++i) {
        const char16_t c = text[i].unicode();
        if (form[i] != u'0') {
            if (c != form[i]) {
                return std::nullopt;
            }
        } else if (c < u'0' || c > u'9') {
            return std::nullopt;
        } else {
            digits[next++] = c - u'0';
        }
    }
    const auto number = [&digits](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            value = value * 10 + digits[i];
        }
        return value;
    };
    const QDate day(number(0, 4), number(4, 2), number(6, 2));
    const int hour = number(8, 2);
    const int minute = number(10, 2);
    const int second = number(12, 2);
    if (!day.isValid() || !QTime::isValid(hour, minute, second)) {
        return std::nullopt;
    }
    return QDateTime(day, QTime(hour, minute, second), Qt::UTC);
}

std::optional<QDateTime> parseISO(std::string_view utf8) {
    // The form is ASCII; any other byte makes it something else.
    char16_t text[20];
    if (utf8.size() != std::size(text)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        text[i] = static_cast<unsigned char>(utf8[i]) < 0x80 ? char16_t(utf8[i]) : u'?';
    }
    return parseISO(QStringView(text, qsizetype(std::size(text))));
}

LocalClock::LocalClock() {
    tzset();
}

void LocalClock::append(QString& out, const QDateTime& date) const {
    if (date.isValid()) {
        const std::int64_t seconds = floorDiv(date.toMSecsSinceEpoch(), 1000);
        // QDateTime itself asks localtime_r within this range and applies
        // rules of its own outside it.
        if (seconds >= 0 && seconds <= INT32_MAX) {
            const std::time_t t = std::time_t(seconds);
            std::tm local{};
            if (localtime_r(&t, &local) != nullptr) {
                char16_t text[] = u"00:00:00";
                putDigits(text, local.tm_hour, 2);
                putDigits(text + 3, local.tm_min, 2);
                putDigits(text + 6, local.tm_sec, 2);
                out.append(QStringView(text, 8));
                return;
            }
        }
    }
    out += QLocale::c().toString(date.toLocalTime(), QStringLiteral("HH:mm:ss"));
}

QString LocalClock::text(const QDateTime& date) const {
    QString out;
    out.reserve(8);
    append(out, date);
    return out;
}

} // namespace DateText
