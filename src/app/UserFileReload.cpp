/*
 * Puts the reload's background work on one queue and words the notice about files that could not
 * be read. File reads, log lines and the exit wait all go through that queue, so a marker
 * submitted last completes only after the work ahead of it.
 */
#include "app/UserFileReload.h"

#include "data/SessionLog.h"

namespace UserFileReload {

SerialQueue& worker() {
    // Never deleted, so no static destructor touches the queue while the process exits.
    static auto* queue = new SerialQueue("quillmere.userfiles");
    return *queue;
}

bool waitForPending(std::chrono::steady_clock::time_point deadline) {
    // A marker behind the jobs already queued; when the wait gives up it
    // stays queued and runs later, harmlessly.
    return worker().submit([] {}).wait_until(deadline) == std::future_status::ready;
}

QFuture<void> logOnWorker(std::function<QString()> message) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    (void)worker().submit([promise, message = std::move(message)] {
        // The text is built here, so whatever `message` captured must still be valid and readable
        // on this thread.
        sessionLog(message());
        promise->finish();
    });
    return future;
}

bool accessMatters(const std::optional<UserTextFile::Refusal>& refusal) {
    return refusal && refusal->reason == UserTextFile::Refusal::Reason::Unreadable;
}

QString unreadableNotice(const Watches& watches, qsizetype termCount) {
    QStringList sentences;
    if (watches.terms.refusal) {
        sentences.append(QStringLiteral("未能读取自定义词库：%1。仍使用上次读到的词库（%2 "
                                        "词），在它可以读取之前不会改写该文件。")
                             .arg(watches.terms.refusal->description())
                             .arg(termCount));
    }
    if (watches.scene.refusal) {
        sentences.append(
            QStringLiteral(
                "未能读取场景描述：%1。仍使用上次读到的场景描述，在它可以读取之前不会改写该文件。")
                .arg(watches.scene.refusal->description()));
    }
    // No separator is needed: each sentence ends in its own full stop.
    return sentences.join(QString());
}

} // namespace UserFileReload
