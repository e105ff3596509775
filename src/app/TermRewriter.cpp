#include "app/TermRewriter.h"

#include "app/MainThreadPost.h"
#include "app/TranscriptModel.h"

#include <QHash>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <mutex>

namespace {

bool compilesInline(const QStringList& lines) {
    qsizetype units = 0;
    for (const QString& line : lines) {
        units += line.size();
        if (units > TermRewriter::inlineCompileLimit) {
            return false;
        }
    }
    return true;
}

} // namespace

// One thread for the term list's heavy work: jobs run in the order asked,
// and none of them holds a thread of Qt's shared pool, which painting
// borrows.
QThreadPool& TermRewriter::worker() {
    struct SerialPool final : QThreadPool {
        SerialPool() { setMaxThreadCount(1); }
    };
    static SerialPool pool;
    return pool;
}

// A list compiled once by whoever needs it first; a second asker waits for
// the first to finish rather than compiling it again.
class TermRewriter::Compilation {
public:
    explicit Compilation(QStringList lines) : lines_(std::move(lines)) {}
    Compilation(std::shared_ptr<const CompiledUserTerms> done, QStringList lines)
        : Compilation(std::move(lines)) {
        std::call_once(once_, [&] { finish(std::move(done)); });
    }

    const QStringList& lines() const { return lines_; }

    std::shared_ptr<const CompiledUserTerms> get(std::stop_token stop) {
        std::call_once(once_,
                       [&] { finish(std::make_shared<const CompiledUserTerms>(lines_, stop)); });
        return value_;
    }
    // Never waits: none while the compilation has not finished.
    std::shared_ptr<const CompiledUserTerms> ifReady() const {
        return ready_.load(std::memory_order_acquire) ? value_ : nullptr;
    }

private:
    void finish(std::shared_ptr<const CompiledUserTerms> value) {
        value_ = std::move(value);
        ready_.store(true, std::memory_order_release);
    }

    const QStringList lines_;
    std::once_flag once_;
    std::shared_ptr<const CompiledUserTerms> value_;
    std::atomic<bool> ready_ = false;
};

TermRewriter::TermRewriter(TranscriptModel& transcript, Hooks hooks, QObject* parent)
    : QObject(parent), transcript_(transcript), hooks_(std::move(hooks)),
      current_(std::make_shared<const CompiledUserTerms>()) {}

TermRewriter::~TermRewriter() {
    abandoned_.request_stop();
}

void TermRewriter::install(std::shared_ptr<const CompiledUserTerms> compiled,
                           const QStringList& lines) {
    current_ = std::move(compiled);
    currentLines_ = lines;
}

std::shared_ptr<const CompiledUserTerms> TermRewriter::current() {
    const QStringList lines = hooks_.userTerms();
    if (lines == currentLines_) {
        // Equal but held apart: share the user's copy, so that the next
        // check compares pointers only.
        currentLines_ = lines;
        return current_;
    }
    if (pending_ && pending_->lines() == lines) {
        if (auto ready = pending_->ifReady()) {
            install(std::move(ready), lines);
            pending_.reset();
        }
        return current_;
    }
    pending_.reset();
    if (compilesInline(lines)) {
        install(std::make_shared<const CompiledUserTerms>(lines), lines);
        return current_;
    }
    auto compilation = std::make_shared<Compilation>(lines);
    pending_ = compilation;
    auto compiled = QtConcurrent::run(
        &worker(), [compilation, stop = abandoned_.get_token()] { compilation->get(stop); });
    continueOnMainThread(this, compiled, [this, compilation] {
        if (pending_ == compilation) {
            current();
        }
        // Put in place here, or already by whoever asked for the list first;
        // a list that replaced it meanwhile has its own turn.
        if (current_ == compilation->ifReady() && hooks_.compiled) {
            hooks_.compiled();
        }
    });
    return current_;
}

std::shared_ptr<const CompiledUserTerms> TermRewriter::compiledFor(const QStringList& lines) {
    if (lines == hooks_.userTerms()) {
        const auto compiled = current();
        if (lines == currentLines_) {
            return compiled;
        }
    }
    if (pending_ && pending_->lines() == lines) {
        if (auto ready = pending_->ifReady()) {
            return ready;
        }
    }
    return std::make_shared<const CompiledUserTerms>(lines);
}

QFuture<void> TermRewriter::reapply(const QStringList& lines) {
    if (hooks_.reviewing()) {
        return QtFuture::makeReadyFuture();
    }
    if (lines == hooks_.userTerms()) {
        // The user's list: compiled once, here or on the worker, for both.
        (void)current();
    }
    std::shared_ptr<Compilation> compilation;
    if (lines == currentLines_) {
        compilation = std::make_shared<Compilation>(current_, lines);
    } else if (pending_ && pending_->lines() == lines) {
        compilation = pending_;
    } else {
        compilation = std::make_shared<Compilation>(lines);
    }
    Job job{.compilation = std::move(compilation),
            .promise = std::make_shared<QPromise<void>>(),
            .task = TaskHandle::make()};
    job.promise->start();
    QFuture<void> done = job.promise->future();
    lastReapply_ = job.task;
    jobs_.push_back(std::move(job));
    startNextJob();
    return done;
}

void TermRewriter::startNextJob() {
    if (jobRunning_ || jobs_.empty()) {
        return;
    }
    jobRunning_ = true;
    const auto compilation = jobs_.front().compilation;
    if (compilation->ifReady()) {
        runJob();
        return;
    }
    // The lines are read once the list is compiled: lines that arrive
    // meanwhile were corrected with the list before, and are in them.
    continueOnMainThread(
        this,
        QtConcurrent::run(&worker(),
                          [compilation, stop = abandoned_.get_token()] { compilation->get(stop); }),
        [this] { runJob(); });
}

void TermRewriter::runJob() {
    Job& job = jobs_.front();
    if (hooks_.reviewing()) {
        endJob();
        return;
    }
    // Brings a long list of the user's into use first, when this is it.
    current();
    struct Line {
        QUuid id;
        int row;
        QString text;
    };
    std::vector<Line> snapshot;
    const QList<TranscriptLine>& lines = transcript_.lines();
    snapshot.reserve(std::size_t(lines.size()));
    for (int row = 0; row < int(lines.size()); ++row) {
        if (hooks_.mayRewrite(lines.at(row))) {
            snapshot.push_back({lines.at(row).id, row, lines.at(row).text});
        }
    }
    auto rewritten = QtConcurrent::run(&worker(), [compiled = job.compilation->ifReady(),
                                                   snapshot = std::move(snapshot),
                                                   stop = abandoned_.get_token()] {
        std::vector<Rewrite> rewrites;
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            if (i % 256 == 0 && stop.stop_requested()) {
                return std::vector<Rewrite>();
            }
            QString corrected = compiled->applyCorrections(snapshot[i].text);
            if (corrected != snapshot[i].text) {
                rewrites.push_back(
                    {snapshot[i].id, snapshot[i].row, snapshot[i].text, std::move(corrected)});
            }
        }
        return rewrites;
    });
    continueOnMainThread(this, rewritten, [this](QFuture<std::vector<Rewrite>> finished) {
        // Taken, not copied: twenty thousand lines may have changed.
        publish(finished.takeResult());
        endJob();
    });
}

void TermRewriter::publish(const std::vector<Rewrite>& rewrites) {
    // A saved session shown meanwhile: the lines on screen are its file's.
    if (rewrites.empty() || hooks_.reviewing()) {
        return;
    }
    // Lines keep their order: new ones come at the end, the oldest go at
    // the cap, a deleted one may come back where it was. So a line is
    // looked for where it stood, moved by what the line before it moved,
    // and by its id only when it is not there.
    TranscriptModel& transcript = transcript_;
    std::optional<QHash<QUuid, int>> rowByID;
    int shift = 0;
    std::vector<std::pair<int, QString>> changes;
    for (const Rewrite& rewrite : rewrites) {
        int row = rewrite.row + shift;
        if (row < 0 || row >= transcript.count() || transcript.at(row).id != rewrite.id) {
            if (!rowByID) {
                rowByID.emplace();
                rowByID->reserve(transcript.count());
                for (int i = 0; i < transcript.count(); ++i) {
                    rowByID->insert(transcript.at(i).id, i);
                }
            }
            const auto found = rowByID->constFind(rewrite.id);
            if (found == rowByID->cend()) {
                continue;
            }
            row = *found;
            shift = row - rewrite.row;
        }
        const TranscriptLine& line = transcript.at(row);
        // A line that changed since it was read keeps what it has now.
        if (line.text == rewrite.sent && hooks_.mayRewrite(line)) {
            changes.emplace_back(row, rewrite.corrected);
        }
    }
    if (!changes.empty()) {
        transcript.replaceTexts(changes);
        hooks_.markDraftDirty();
    }
}

void TermRewriter::endJob() {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    jobRunning_ = false;
    job.task->finish();
    job.promise->finish();
    startNextJob();
}
