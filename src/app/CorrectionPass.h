#pragma once

#include "app/CorrectionRules.h"
#include "app/LiveLines.h"
#include "app/TaskHandle.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class LiveCorrection;

// A pass of language-model corrections over chosen lines of the live
// session, the retrospective ones that follow new terms and the idle one:
// one request at a time, in the order given. An answer is written back only
// while its line still reads as it was sent and may still be rewritten.
//
// Every step runs on the main thread; the pass keeps itself alive through
// the callbacks it hands out. It ends when its lines are done, when its task
// is cancelled, or once a saved session is shown in place of the live one
// (the lines on screen then belong to a stored file). Dropped unfinished,
// because the live correction whose rules it follows went away (with the
// state), it touches nothing and its future reports itself cancelled.
class CorrectionPass : public std::enable_shared_from_this<CorrectionPass> {
public:
    struct Options {
        // Put before each rewritten line in the session log.
        QString logTag;
        // Each request carries the line before it as context.
        bool withContext = false;
        // Told of each line asked about, whatever the answer.
        std::function<void(const QUuid&)> asked{};
        // Cancelling it ends the pass and its request in flight; it is
        // finished when the pass ends. Without one the pass runs its lines.
        TaskRef task;
    };

    // `correction`: whose rules and requests the pass follows; `lines`: the
    // lines it corrects.
    CorrectionPass(LiveCorrection& correction, LiveLines lines, Options options);

    QFuture<void> future() const { return promise_.future(); }

    // Sends the lines with these ids. The glossary is read now, once.
    void begin(QList<QUuid> ids);

private:
    bool mustEnd() const;
    void next();
    void handleReply(const QString& sent, const CorrectionRules::Reply& reply);
    void write(const QString& sent, const QString& corrected);
    void end();

    QPointer<LiveCorrection> correction_;
    const LiveLines lines_;
    const Options options_;
    QList<QUuid> ids_;
    QStringList glossary_;
    qsizetype index_ = 0;
    QPromise<void> promise_;
    bool ended_ = false;
};
