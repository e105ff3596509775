#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

// The two date texts written once per transcript line ("yyyy-MM-ddTHH:mm:ssZ"
// in UTC, and the local "HH:mm:ss"), formatted by hand: QDateTime::toString
// goes through the locale and calendar machinery, which made these texts
// most of the cost of rendering a long session. Each gives exactly the text
// of its QDateTime form and falls back to it outside the range it handles.
namespace DateText {

// date.toUTC().toString("yyyy-MM-ddTHH:mm:ss") + "Z"; "Z" for an invalid date.
void appendISO(QString& out, const QDateTime& date);
QString iso(const QDateTime& date);

// The reverse of iso() for exactly that form, "yyyy-MM-ddTHH:mm:ssZ" with
// ASCII digits and a real calendar date and time of day; none otherwise.
// Read once per line of every saved session, where the parser behind
// QDate::fromString took most of the time.
std::optional<QDateTime> parseISO(QStringView text);
// The same from UTF-8, as a history file holds it.
std::optional<QDateTime> parseISO(std::string_view utf8);

// QLocale::c().toString(date.toLocalTime(), "HH:mm:ss") in the current time
// zone; empty for an invalid date. Reads the zone from the environment
// (tzset) when made, as QDateTime does on every conversion; keep one per
// rendering, not across a change of zone.
class LocalClock {
public:
    LocalClock();
    void append(QString& out, const QDateTime& date) const;
    QString text(const QDateTime& date) const;
};

} // namespace DateText
