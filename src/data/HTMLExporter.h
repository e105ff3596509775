#pragma once

#include "data/ExportChoice.h"
#include "data/HTMLExporterAnnotator.h"
#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One saved session, optionally with its AI summary and the scene text, as
// one self-contained interactive HTML page. Every renderer is a pure function
// that never fails; the caller encodes the page as UTF-8 and writes it.
namespace HTMLExporter {

// The record embedded in the page as JSON.
struct ExportEnvelope {
    QDateTime exportedAt;
    QString scene; // trimmed
    SavedSession session;
    std::optional<SessionSummary> summary{};

    // Keys sorted, dates as "yyyy-MM-ddTHH:mm:ssZ"; no "summary" key without one.
    QJsonObject toJson() const;
};

// One utterance group of the timeline while it is being built: its rows are
// written as they come, and only their number decides where the next group
// starts.
struct Group {
    QDateTime startDate;
    qsizetype rows = 0;
};

QString renderHTML(const SavedSession& session, const std::optional<SessionSummary>& summary,
                   const QString& scene);
// The same page as UTF-8, the file's bytes, encoded part by part without
// the page ever being one string.
QByteArray renderHTMLUtf8(const SavedSession& session, const std::optional<SessionSummary>& summary,
                          const QString& scene);

// "Quillmere-yyyy-MM-dd-HHmmss.html", local time.
QString defaultFileName(const QDateTime& date);

// The glossary: the first entry of every term, compared trimmed and
// lower-cased; entry i is the term with the id "term-i" everywhere on the page.
QList<SavedSession::Term> exportTerms(const QList<SavedSession::Term>& terms);

QString relativeClock(double seconds);
QString durationText(double seconds);

// The JSON text for the page's data block: the compact form in which
// QJsonDocument writes envelope.toJson(), made safe inside a script element:
// "</" is written "<\/" and "<!--" is written "\u003c!--". A lone surrogate
// and U+FEFF (which Qt's reader would drop) are written as escapes, so the
// text is always valid and reads back whole.
QString dataBlockJSON(const ExportEnvelope& envelope);

// The page's parts. The timeline must be rendered first: it is the only part
// that counts the annotator's hits, which the other parts print.
QString renderTimeline(const QList<SavedSession::Line>& lines, const QDateTime& start,
                       Annotator& annotator);
QString renderSummarySection(const SessionSummary& summary, const QDateTime& start,
                             Annotator& annotator);
QString renderGlossary(const QList<SavedSession::Term>& terms, const Annotator& annotator);
QString renderTermCard(qsizetype index, const SavedSession::Term& term, const Annotator& annotator);

// The stylesheet and the script written inline into every page.
QString pageStylesheet();
QString pageScript();

} // namespace HTMLExporter
