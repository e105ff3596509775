#pragma once

#include "app/SessionListModel.h"
#include "data/HistoryEntry.h"
#include "data/SavedSession.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>

class HistoryWorker;

// The saved sessions: their list, kept up to date on a worker, and what the
// history browser does with a listed session (open, copy, export, rename,
// delete). The list holds no lines, so each of these reads the session's
// file first; a file that can no longer be read is told in the notice and
// the list is read again. Showing a session is the state's: this part hands
// it over. Owned by the application state; main thread only.
class HistoryController final : public QObject {
    Q_OBJECT
    // Newest first; `loading` until the first whole list has arrived.
    Q_PROPERTY(SessionListModel* model READ model CONSTANT)
    // Listed sessions whose text the search does not find in its indexes
    // yet (it looks through them one by one meanwhile).
    Q_PROPERTY(int unindexed READ unindexed NOTIFY unindexedChanged)

public:
    // What the history needs of the rest of the program.
    struct Hooks {
        std::function<void(const QString&)> showNotice;
        // Shows a session read from its file in place of what is on screen.
        std::function<void(const SavedSession&)> show;
        // The session was renamed (its file as it is now) or deleted; the
        // state follows when it is the one under review.
        std::function<void(const SavedSession&)> renamed;
        std::function<void(const QUuid&)> deleted;
        std::function<void(const SavedSession&)> copyMarkdown;
        std::function<void(const SavedSession&)> exportHTML;
        // The program is ending: nobody looks at the list any more.
        std::function<bool()> ending;
    };

    explicit HistoryController(Hooks hooks, QObject* parent = nullptr);
    ~HistoryController() override;

    SessionListModel* model() { return &list_; }
    const QList<HistoryEntry>& sessions() const { return list_.sessions(); }
    int unindexed() const { return unindexed_; }

    // Brings the list up to date on a worker (only files that changed are
    // read) and hands over the rows that changed. Every change to the
    // history files calls it; the future finishes once the list shows every
    // change made before the call.
    QFuture<void> reload();
    // The newest reload (the one the constructor starts, at first).
    QFuture<void> loaded() const { return load_; }

    // Of two opens, the later one wins.
    QFuture<void> open(const HistoryEntry& entry);
    QFuture<void> copyMarkdown(const HistoryEntry& entry);
    QFuture<void> exportHTML(const HistoryEntry& entry);
    void rename(const QUuid& id, const QString& title);
    void remove(const QUuid& id);

    HistoryWorker& worker() { return *worker_; }

Q_SIGNALS:
    void unindexedChanged();

private:
    QFuture<void> withSession(const HistoryEntry& entry,
                              std::function<void(const SavedSession&)> then);

    const Hooks hooks_;
    SessionListModel list_;
    std::unique_ptr<HistoryWorker> worker_;
    QFuture<void> load_;
    // The newest request to open a listed session, which alone may open.
    quint64 openGeneration_ = 0;
    int unindexed_ = 0;
};
