/*
 * Compares DateText's writing and reading of dates with Qt's own, which serves as the reference.
 * The writing test builds one list of UTC moments, then goes through it once per time zone, giving
 * each moment in three time specs to both `iso` and the local clock. The reading test gives fixed
 * and random texts to `parseISO` and to a stricter reader built from Qt's parsers, and the two
 * must agree on refusal as well as on value. TZ is state of the whole process, so the zone is
 * changed through an object that puts it back.
 */
#include "data/DateText.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

// Sets TZ for the life of the object, as the program would find it.
class Zone {
public:
    // Both members are filled before the body overwrites TZ. `qgetenv` gives an empty array for an
    // unset variable as well as for an empty one, so `had_` is needed to tell them apart on the
    // way out.
    explicit Zone(const char* zone) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone rules, and this makes it read TZ again.
        tzset();
    }
    ~Zone() {
        if (had_) {
            qputenv("TZ", saved_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};

} // namespace

// The hand-made texts must be exactly QDateTime's: in zones with and without
// daylight saving and with odd offsets, around the changes, before 1970,
// after 2038, in every time spec, and for no date at all.
TEST(DateText, WritesExactlyWhatQDateTimeWrites) {
    std::mt19937_64 random(11);
    std::vector<QDateTime> dates = {QDateTime()};
    for (qint64 seconds :
         {-86400LL * 365 * 300, -1LL, 0LL, 1LL, 951782400LL, 1711846799LL, 1711846800LL,
          1729990799LL, 1729990800LL, 2147483647LL, 2147483648LL, 253402300799LL, 253402300800LL}) {
        // The -1 puts a moment just before the second: with 0 seconds it is
        // 1969-12-31T23:59:59.999Z, which must be written as 23:59:59, not rounded towards 1970.
        for (qint64 ms : {0LL, 1LL, 999LL, -1LL}) {
            dates.push_back(QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC));
        }
    }
    for (int i = 0; i < 2000; ++i) {
        // The remainder is unsigned, so it is made signed before the subtraction; otherwise dates
        // before 1970 would wrap round. The result runs from about 1920 to 2050.
        const qint64 ms = qint64(random() % (4102444800000ULL)) - 86400000LL * 365 * 50;
        dates.push_back(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    for (const char* zone : {"UTC", "Asia/Shanghai", "Europe/Berlin", "America/St_Johns",
                             "Australia/Lord_Howe", "Pacific/Kiritimati"}) {
        const Zone set(zone);
        // Made after the zone is set and anew for each zone, so one clock object never has to
        // serve two zones.
        const DateText::LocalClock clock;
        for (const QDateTime& utc : dates) {
            // One moment as UTC, as local time and at a fixed offset of -3:30; all three must give
            // the same two texts.
            for (const QDateTime& date : {utc, utc.toLocalTime(), utc.toOffsetFromUtc(-12600)}) {
                SCOPED_TRACE(std::string(zone) + " " +
                             date.toString(Qt::ISODateWithMs).toStdString());
                EXPECT_EQ(DateText::iso(date),
                          date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                              QLatin1Char('Z'));
                EXPECT_EQ(clock.text(date),
                          QLocale::c().toString(date.toLocalTime(), QStringLiteral("HH:mm:ss")));
            }
        }
    }
}

// Reading takes exactly what Qt's own parsers took in that form, and gives
// back the same moment for every text written.
TEST(DateText, ReadsExactlyWhatQDateTimeReads) {
    const auto qtReads = [](const QString& text) -> std::optional<QDateTime> {
        static const QRegularExpression form(
            QStringLiteral(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$)"));
        // The shape is checked first, because the cuts below skip over the T and the Z without
        // looking at them.
        if (!form.match(text).hasMatch()) {
            return std::nullopt;
        }
        const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
        // The shape still lets through month 13, 29 February 2023 or 24:00:00; Qt's parsers refuse
        // those here.
        if (!day.isValid() || !time.isValid()) {
            return std::nullopt;
        }
        return QDateTime(day, time, Qt::UTC);
    };
    QStringList texts = {
        QStringLiteral("2025-03-04T05:06:07Z"),     QStringLiteral("2024-02-29T23:59:59Z"),
        QStringLiteral("2023-02-29T00:00:00Z"),     QStringLiteral("2025-04-31T00:00:00Z"),
        QStringLiteral("2025-13-01T00:00:00Z"),     QStringLiteral("2025-00-10T00:00:00Z"),
        QStringLiteral("2025-01-00T00:00:00Z"),     QStringLiteral("2025-01-01T24:00:00Z"),
        QStringLiteral("2025-01-01T23:60:00Z"),     QStringLiteral("2025-01-01T23:59:60Z"),
        QStringLiteral("0000-01-01T00:00:00Z"),     QStringLiteral("0001-01-01T00:00:00Z"),
        QStringLiteral("9999-12-31T23:59:59Z"),     QStringLiteral("1900-02-29T12:00:00Z"),
        QStringLiteral("2000-02-29T12:00:00Z"),     QStringLiteral("2025-03-04T05:06:07"),
        QStringLiteral("2025-03-04T05:06:07.5Z"),   QStringLiteral("2025-03-04 05:06:07Z"),
        QStringLiteral("2025-03-04T05:06:07z"),     QStringLiteral("2025-3-04T05:06:07Z"),
        QStringLiteral("２０２５-03-04T05:06:07Z"), QStringLiteral("2025-03-04T05:06:07Z "),
        QStringLiteral("+025-03-04T05:06:07Z"),     QString()};
    std::mt19937_64 random(5);
    for (int i = 0; i < 2000; ++i) {
        // The remainder keeps the moment between 1970 and the end of 9999, so the year has the
        // four digits the form demands.
        const qint64 ms = qint64(random() % 253402300800000ULL);
        texts.append(DateText::iso(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)));
    }
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const auto expected = qtReads(text);
        const auto read = DateText::parseISO(text);
        // Stops the test on a mismatch, so both optionals hold a value when they are read below.
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (read) {
            EXPECT_EQ(*read, *expected);
            // QDateTime's equality compares moments and not specs, so the spec needs a check of
            // its own.
            EXPECT_EQ(read->timeSpec(), Qt::UTC);
            EXPECT_EQ(DateText::iso(*read), text);
        }
    }
}
