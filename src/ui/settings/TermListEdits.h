#pragma once

#include "data/UserTerms.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The edits the domain tab makes to its draft term list. Entries are named by
// their canonical term compared ignoring case (UserTerms::Entry::id());
// aliases never decide which entry is meant. Every function returns a new
// list and leaves its input alone; lists of lines come back merged and in
// the written form of UserTerms::serializedLines.
namespace TermListEdits {

using Entry = UserTerms::Entry;

// The entries whose canonical or one of whose aliases contains `query`
// (already trimmed and lower-cased) ignoring case; all of them for an empty
// query.
QList<Entry> filterTermEntries(const QList<Entry>& entries, const QString& query);
// Without every entry named `term`.
QList<Entry> removeTermEntry(const QList<Entry>& entries, const QString& term);
// Without every entry whose lower-cased canonical is in `keys`.
QList<Entry> excludeTermEntries(const QList<Entry>& entries, const QSet<QString>& keys);
// The position of the first entry named `term`.
std::optional<qsizetype> indexOfTermEntry(const QList<Entry>& entries, const QString& term);

// The draft merged, with `added` after it: new canonicals are appended in
// order; a line naming an entry already there only adds the aliases it lacks.
QStringList appendingLines(const QStringList& draft, const QStringList& added);
// The draft merged, without the entry named `term`.
QStringList removingTerm(const QStringList& draft, const QString& term);

// What the two term inputs do to the draft when they are committed.
struct InputCommit {
    std::optional<QStringList> terms; // the new draft; none leaves it as it is
    bool clearInputs = false;
};
// Without an alias (or with a term holding several lines or a mapping) the
// term input is read as term-list text and every term in it is added; with
// an alias the two make one entry that replaces the entry of that name in
// place, aliases and spelling included, or comes last.
InputCommit commitTermInput(const QStringList& draft, const QString& termInput, const QString& aliasInput);

// Puts together two edits of the same list: `mine` and `theirs` both started
// from `base`. Per entry, a change on one side wins over no change on the
// other; when both sides changed an entry, both survive: my spelling with
// the aliases of both, and an entry one side removed while the other edited
// it is kept as edited. My entries keep my order; entries only they added
// come after them, in their order.
QStringList mergeConcurrentEdits(const QStringList& base, const QStringList& mine, const QStringList& theirs);

// The text of an exported term file: two comment lines, then one line per
// entry, each ended by a line feed.
QString exportText(const QStringList& draft);
// The name offered for an exported term file.
QString exportFileName();

} // namespace TermListEdits
