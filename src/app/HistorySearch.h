#pragma once

#include "data/HistoryEntry.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <stop_token>
#include <vector>

// Searches the lines of listed sessions for a query, in their history files,
// on threads of its own (never Qt's global pool), and hands the matching
// files to the main thread as they are found. A file is read as it is; one
// that changed since it was listed is decoded whole, so a match is always a
// line the file holds now.
class HistorySearch final : public QObject {
    Q_OBJECT

public:
    // A listed session file and what its listing said of it.
    struct Target {
        QString fileName;
        FileStamp stamp;
        int lineCount = 0;
    };

    explicit HistorySearch(QObject* parent = nullptr);
    // Stops every search and waits for its threads.
    ~HistorySearch() override;

    // Searches `targets` for `query` (already trimmed and in lower case). A
    // query other than the last one stops the searches for that one first;
    // the same query adds the targets to what is searched.
    void search(const QString& query, std::vector<Target> targets);
    // Stops every search; nothing more arrives of them.
    void stop();
    // A search for the last query is under way.
    bool running() const { return running_ > 0; }

Q_SIGNALS:
    // Files whose lines match the last query.
    void matched(const QStringList& fileNames);
    void runningChanged();

private:
    void finishOne(quint64 generation);

    QThreadPool pool_;
    QString query_;
    quint64 generation_ = 0;
    std::stop_source stop_;
    int running_ = 0;
};
