#include "data/DateText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

// Sets TZ for the life of the object, as the program would find it.
class Zone {
public:
    explicit Zone(const char* zone) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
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
        for (qint64 ms : {0LL, 1LL, 999LL, -1LL}) {
            dates.push_back(QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC));
        }
    }
    for (int i = 0; i < 2000; ++i) {
        const qint64 ms = qint64(random() % (4102444800000ULL)) - 86400000LL * 365 * 50;
        dates.push_back(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    for (const char* zone : {"UTC", "Asia/Shanghai", "Europe/Berlin", "America/St_Johns",
                             "Australia/Lord_Howe", "Pacific/Kiritimati"}) {
        const Zone set(zone);
        const DateText::LocalClock clock;
        for (const QDateTime& utc : dates) {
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
