#pragma once

#include "data/HistoryEntry.h"
#include "data/SavedSession.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <vector>

// The history browser's search and the texts of its rows.
namespace HistoryBrowserRules {

// The search text as matched: trimmed of white space and line breaks, in
// lower case.
QString normalizedQuery(const QString& query);
// Checked in this order, stopping at the first hit: the display title, the
// term names, the lines' text; a plain substring test in lower case. The
// query is already normalised; an empty one matches every session.
bool sessionMatchesQuery(const SavedSession& session, const QString& query);
// The matching sessions in the order given.
QList<SavedSession> filteredHistory(const QList<SavedSession>& sessions, const QString& query);

// "历史会话（N）" over all sessions, not only the matches.
QString headerTitle(int sessions);
QString searchPlaceholder();
QString emptyArchiveText();
// While the history is first read, in place of the empty-archive text.
QString loadingText();
// While lines are searched and nothing has matched yet, in place of the
// no-match text.
QString searchingText();
// How many listed sessions the search indexes do not hold yet: the search
// looks through them one by one, so their matches come later.
QString indexingText(int sessions);
// Beside the header's count: that the history is still first read (while
// some of it is listed already), else how many sessions are still being
// indexed; empty when neither.
QString statusText(bool loading, int total, int unindexed);
// The query as typed, blanks included.
QString noMatchText(const QString& query);
// "N 句 · M 术语": lines and term cards, as the Markdown export counts them.
QString countText(int lines, int terms);
// The locale dates are written in: the interface's, Chinese, whatever the
// process's own locale (often C or English on a desktop set up in English).
QLocale interfaceLocale();
// The start in the locale's abbreviated date (the long form without the
// weekday, months abbreviated) and short time, then " · " and the source.
QString dateLine(const QDateTime& date, const QString& source,
                 const QLocale& locale = interfaceLocale());

// The rows of a session's menu. Exporting waits while another export runs;
// deleting asks nothing and is drawn as destructive.
enum class RowAction { None, ExportHTML, CopyMarkdown, Rename, Delete };
struct RowMenuEntry {
    QString title{};
    bool isEnabled = true;
    bool isSeparator = false;
    bool isDestructive = false;
    RowAction action = RowAction::None;

    bool operator==(const RowMenuEntry&) const = default;
};
std::vector<RowMenuEntry> rowMenu(bool exportRunning);

// What the rename field starts with: the stored title, even a blank one;
// the display title when there is none.
QString renameDraft(const SavedSession& session);
QString renameDraft(const HistoryEntry& session);

} // namespace HistoryBrowserRules
