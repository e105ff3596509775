#pragma once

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
// (HistoryDigest::oddFields). No query reads a session file.
//
// Owns a connection of its own, which one thread uses at a time, and lets it
// go for another once the index is made anew (HistoryDatabase::generation()).
class HistoryMatcher {
public:
    // The index at `databasePath`; by default wherever the data folder's
    // index is (HistoryDatabase::location()).
    explicit HistoryMatcher(QString databasePath = {});
    ~HistoryMatcher();

    using Found = std::function<void(std::vector<qint64> keys)>;
    // The sessions in the full-text indexes are answered for; `pending`
    // (sorted) are those, among the ones asked about, still to look through.
    using Answered = std::function<void(std::vector<qint64> pending)>;
    // Hands `found` the keys of the listed sessions that hold `query`
    // (trimmed, in lower case, not empty), in batches; among `within` alone
    // (sorted) when given. `answered` is told once the full-text indexes
    // have answered, before the sessions not in them yet are looked through.
    // False when stopped, or when the index could not be read; nothing
    // matches while there is no index, nor when the keys asked about come
    // from another index than the one there now (`listedFrom`, from
    // HistoryListChange; 0 for whichever is there), which the list is then
    // about to be made again from.
    bool match(const QString& query, const std::vector<qint64>* within, std::stop_token stop,
               const Found& found, const Answered& answered = {}, quint64 listedFrom = 0);

    // Gives the connection back until the next match.
    void close();

private:
    // Connected to the index there now; false when there is none, or it is
    // not the one `listedFrom` names.
    bool connect(quint64 listedFrom);

    QString path_;
    QString openedPath_;
    quint64 generation_ = 0;
    std::unique_ptr<HistoryDatabase> db_;
};
