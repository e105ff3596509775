#pragma once

#include "data/HistoryEntry.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

class HistoryDatabase;

// Which listed sessions of the history index hold a query, as the history
// browser's search rule has it: the display title, a term's name or a
// line's text, in lower case, holds the query as a plain substring.
//
// Queries of three characters or more are answered by the trigram index,
// shorter ones by the index of single characters and pairs (while those are
// made again, the old ones answer for the sessions not in the new yet);
// sessions whose text is not in those indexes yet are looked through
// afterwards, once, in the index's own copy of their text. A query holding what that text cannot
// answer exactly (a line feed, which separates the lines of its text, a
// NUL, U+FFFD or a broken surrogate) can only be held by the few sessions
// that hold one too, and is checked against the fields those keep
// (HistoryDigest::oddFields). No query reads a session file while the
// index answers.
//
// A query the index cannot answer (it meets a damaged page, say one of the
// full-text indexes that only queries read, where the writer would not come
// across it to make the index anew) is answered from the sessions' files
// instead, each looked through as the index would; a damaged index is told
// of once (Damaged), so that its writer makes it anew.
//
// Owns a connection of its own, which one thread uses at a time, and lets it
// go for another once the index is made anew (HistoryDatabase::generation()).
class HistoryMatcher {
public:
    // The index of that generation (HistoryDatabase::generation()) is
    // damaged, as `failure` says; told once for each, on the thread that
    // searched.
    using Damaged = std::function<void(quint64 generation, const QString& failure)>;

    // The index at `databasePath`; by default wherever the data folder's
    // index is (HistoryDatabase::location()).
    explicit HistoryMatcher(QString databasePath = {}, Damaged damaged = {});
    ~HistoryMatcher();

    using Found = std::function<void(std::vector<qint64> keys)>;
    // The sessions in the full-text indexes are answered for; `pending`
    // (sorted) are those, among the ones asked about, still to look through.
    using Answered = std::function<void(std::vector<qint64> pending)>;
    // Hands `found` the keys of the listed sessions that hold `query`
    // (trimmed, in lower case, not empty), in batches; among `within` alone
    // (sorted) when given. `answered` is told once the full-text indexes
    // have answered, before the sessions not in them yet are looked through
    // (where the index cannot answer, before the files are, with every
    // session they answer for as pending). The damage is told after the
    // answer is handed over. False when stopped, or when the index could not be read and there
    // was no `listed` to read the files of; nothing matches while there is
    // no index, nor when the keys asked about come from another index than
    // the one there now (`listedFrom`, from HistoryListChange; 0 for
    // whichever is there), which the list is then about to be made again
    // from. `listed` is the list those keys come from: where the index
    // cannot answer, the files of its sessions do (in the sessions folder).
    bool match(const QString& query, const std::vector<qint64>* within, std::stop_token stop,
               const Found& found, const Answered& answered = {}, quint64 listedFrom = 0,
               const QList<HistoryEntry>* listed = nullptr);

    // Gives the connection back until the next match.
    void close();

private:
    class Needle;
    class Batches;
    struct Told;

    // Connected to the index there now; false when there is none, it is
    // not the one `listedFrom` names, or it is damaged (then `failure` says
    // how).
    bool connect(quint64 listedFrom, QString& failure);
    // What the index answers; false when it could not (its connection's
    // failure() says why).
    bool fromIndex(const Needle& needle, const std::vector<qint64>* within, std::stop_token stop,
                   Batches& batches, Told& told);
    // Which sessions of `listed` among `keys` (sorted) hold the query in
    // their files, looked for as in the index.
    void fromFiles(const Needle& needle, const std::vector<qint64>& keys,
                   const QList<HistoryEntry>& listed, std::stop_token stop, Batches& batches);

    QString path_;
    Damaged damaged_;
    QString openedPath_;
    quint64 generation_ = 0;
    // The last index found damaged, which was told.
    quint64 damagedGeneration_ = 0;
    std::unique_ptr<HistoryDatabase> db_;
};
