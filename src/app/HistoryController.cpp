#include "app/HistoryController.h"

#include "app/HistoryWorker.h"
#include "app/MainThreadPost.h"
#include "data/SessionStore.h"

namespace {

// What a refused rename or delete of the session listed as `title` says,
// with the store's reason.
QString renameRefusedText(const QString& title, const QString& reason) {
    return QStringLiteral("未能重命名历史会话「%1」：%2。").arg(title, reason);
}

QString deleteRefusedText(const QString& title, const QString& reason) {
    return QStringLiteral("未能删除历史会话「%1」：%2。").arg(title, reason);
}

} // namespace

HistoryController::HistoryController(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)),
      worker_(
          std::make_unique<HistoryWorker>([this](const HistoryListChange& change, bool complete) {
              list_.apply(change);
              if (complete) {
                  list_.setLoading(false);
              }
          })) {
    connect(worker_.get(), &HistoryWorker::unindexedChanged, this, [this](int sessions) {
        if (sessions != unindexed_) {
            unindexed_ = sessions;
            Q_EMIT unindexedChanged();
        }
    });
    // Ten thousand sessions take longer to list than start-up may, even
    // from the index kept beside them: the list shows when ready.
    reload();
}

HistoryController::~HistoryController() = default;

QFuture<void> HistoryController::reload() {
    // After the termination handler the process is about to end: reading
    // the folder now would only hold up the exit.
    if (hooks_.ending()) {
        return QtFuture::makeReadyFuture();
    }
    load_ = worker_->refresh();
    return load_;
}

void HistoryController::makeIndexAnew(quint64 generation, const QString& failure) {
    if (!hooks_.ending()) {
        worker_->makeAnew(generation, failure);
    }
}

QFuture<void> HistoryController::withSession(const HistoryEntry& entry,
                                             std::function<void(const SavedSession&)> then) {
    return continueOnMainThread(
        this, worker_->read(entry.fileName),
        [this, then = std::move(then)](const std::expected<SavedSession, QString>& read) {
            if (!read) {
                hooks_.showNotice(QStringLiteral("读取历史会话失败：") + read.error());
                // The list showed a file that is gone or changed.
                reload();
                return;
            }
            then(*read);
        });
}

QFuture<void> HistoryController::open(const HistoryEntry& entry) {
    const quint64 generation = ++openGeneration_;
    return withSession(entry, [this, generation](const SavedSession& session) {
        if (generation == openGeneration_) {
            hooks_.show(session);
        }
    });
}

QFuture<void> HistoryController::copyMarkdown(const HistoryEntry& entry) {
    return withSession(entry, hooks_.copyMarkdown);
}

QFuture<void> HistoryController::exportHTML(const HistoryEntry& entry) {
    return withSession(entry, hooks_.exportHTML);
}

void HistoryController::rename(const QUuid& id, const QString& title) {
    const auto renamed = SessionStore::rename(id, title);
    if (!renamed) {
        refuse(renameRefusedText(listedTitle(id), renamed.error()));
        return;
    }
    setRefusal(QString());
    hooks_.renamed(*renamed);
    reload();
}

void HistoryController::remove(const QUuid& id) {
    const QString title = listedTitle(id);
    if (const auto removed = SessionStore::remove(id); !removed) {
        refuse(deleteRefusedText(title, removed.error()));
        return;
    }
    setRefusal(QString());
    hooks_.deleted(id);
    reload();
}

QString HistoryController::listedTitle(const QUuid& id) const {
    const auto row = list_.indexOf(id);
    return row ? list_.at(*row).displayTitle : SavedSession{}.displayTitle();
}

void HistoryController::refuse(const QString& text) {
    setRefusal(text);
    // Told in the panel too, where it stays once the browser has closed.
    hooks_.showNotice(text);
    // The file may have changed or gone meanwhile.
    reload();
}

void HistoryController::setRefusal(const QString& text) {
    if (text != refusal_) {
        refusal_ = text;
        Q_EMIT refusalChanged();
    }
}
