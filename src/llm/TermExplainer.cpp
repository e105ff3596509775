#include "llm/TermExplainer.h"

#include "data/SessionLog.h"
#include "data/TextGraphemes.h"
#include "llm/EditDistance.h"
#include "llm/TextUnits.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>

namespace {

void sleepUnlessStopped(std::stop_token stop, TermExplainer::Clock::duration duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
}

void logRequest(qsizetype characters, double seconds, qsizetype terms) {
    sessionLog(QString::asprintf("terms llm: chars=%d time=%.2fs terms=%d", int(characters),
                                 seconds, int(terms)));
}

} // namespace

TermExplainer::Timing TermExplainer::realTiming() {
    return {.now = [] { return Clock::now(); }, .sleep = &sleepUnlessStopped};
}

TermExplainer::TermExplainer(std::shared_ptr<const LLMClient> client, OnTerms onTerms,
                             OnAvailability onAvailability, Timing timing)
    : client_(std::move(client)), onTerms_(std::move(onTerms)),
      onAvailability_(std::move(onAvailability)), timing_(std::move(timing)) {}

TermExplainer::~TermExplainer() {
    thread_.request_stop();
}

void TermExplainer::start() {
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    }
}

void TermExplainer::stop() {
    thread_.request_stop();
    std::scoped_lock lock(mutex_);
    pendingText_.clear();
}

void TermExplainer::feed(const QString& text) {
    const Clock::time_point now = timing_.now();
    std::scoped_lock lock(mutex_);
    pendingText_ += text;
    pendingText_ += QLatin1Char('\n');
    lastFeedAt_ = now;
    if (TextGraphemes::count(pendingText_) > backlogLimit) {
        pendingText_ = TextUnits::rightGraphemes(pendingText_, backlogLimit);
    }
}

void TermExplainer::setUserTerms(const QStringList& lines) {
    std::scoped_lock lock(mutex_);
    userTerms_ = lines;
}

void TermExplainer::setTermPicker(TermPicker picker) {
    std::scoped_lock lock(mutex_);
    termPicker_ = std::move(picker);
}

void TermExplainer::setScenePrompt(const QString& scene) {
    std::scoped_lock lock(mutex_);
    scenePrompt_ = scene;
}

void TermExplainer::setShouldDeferFlush(bool defer) {
    deferFlush_ = defer;
}

QString TermExplainer::pendingText() const {
    std::scoped_lock lock(mutex_);
    return pendingText_;
}

QString TermExplainer::termKey(const QString& term) {
    return term.toLower().trimmed();
}

bool TermExplainer::isNearDuplicate(const QString& key, const QSet<QString>& known) {
    const qsizetype length = TextGraphemes::count(key);
    if (length <= 4) {
        return false;
    }
    for (const QString& other : known) {
        const qsizetype otherLength = TextGraphemes::count(other);
        if (otherLength <= 4 || std::abs(otherLength - length) > 1) {
            continue;
        }
        const qsizetype allowed = std::min(length, otherLength) > 7 ? 2 : 1;
        if (editDistance(other, key) <= allowed) {
            return true;
        }
    }
    return false;
}

void TermExplainer::run(std::stop_token stop) {
    probe(stop);
    while (!stop.stop_requested()) {
        timing_.sleep(stop, passInterval);
        if (stop.stop_requested() || !flushDue()) {
            continue;
        }
        if (deferFlush_) {
            const Clock::time_point now = timing_.now();
            if (!deferStart_) {
                deferStart_ = now;
            }
            if (now - *deferStart_ < longestDeferral) {
                continue;
            }
        }
        deferStart_.reset();
        flushPending(stop);
    }
}

bool TermExplainer::flushDue() {
    const Clock::time_point now = timing_.now();
    std::scoped_lock lock(mutex_);
    if (pendingText_.isEmpty()) {
        return false;
    }
    return now - lastFeedAt_ >= quietPause || TextGraphemes::count(pendingText_) >= flushThreshold;
}

bool TermExplainer::probe(std::stop_token stop) {
    available_ = client_->isAvailable(stop);
    // A probe cut short by a stop says nothing about the back end.
    if (!stop.stop_requested() && onAvailability_) {
        onAvailability_(available_);
    }
    return available_;
}

void TermExplainer::flushPending(std::stop_token stop) {
    QString chunk;
    QStringList userTerms;
    TermPicker picker;
    QString scene;
    {
        std::scoped_lock lock(mutex_);
        const qsizetype cut = TextUnits::offsetAfter(pendingText_, chunkLimit);
        chunk = pendingText_.left(cut).trimmed();
        // White space alone is neither sent nor dropped: it waits in front
        // of the next text.
        if (chunk.isEmpty()) {
            return;
        }
        pendingText_.remove(0, cut);
        userTerms = userTerms_;
        picker = termPicker_;
        scene = scenePrompt_;
    }
    if (picker) {
        userTerms = picker(chunk);
    }
    if (!available_ && !probe(stop)) {
        return;
    }

    const Clock::time_point started = timing_.now();
    auto result = client_->extractTerms(chunk, userTerms, scene, stop);
    if (!result && !result.error().isCancellation() && !stop.stop_requested()) {
        {
            std::scoped_lock lock(mutex_);
            userTerms = userTerms_;
            picker = termPicker_;
            scene = scenePrompt_;
        }
        if (picker) {
            userTerms = picker(chunk);
        }
        result = client_->extractTerms(chunk, userTerms, scene, stop);
    }
    // A stop ends the work here: no probe, no log line, no report.
    if (stop.stop_requested()) {
        return;
    }
    const qsizetype characters = TextGraphemes::count(chunk);
    const double seconds = std::chrono::duration<double>(timing_.now() - started).count();
    if (!result) {
        probe(stop);
        logRequest(characters, seconds, -1);
        return;
    }
    logRequest(characters, seconds, result->size());
    const QList<TermResult> accepted = acceptNew(*result);
    if (!accepted.isEmpty() && onTerms_) {
        onTerms_(accepted);
    }
}

QList<TermResult> TermExplainer::acceptNew(const QList<TermResult>& results) {
    QList<TermResult> accepted;
    for (const TermResult& result : results) {
        const QString key = termKey(result.term);
        if (key.isEmpty() || knownTerms_.contains(key) || isNearDuplicate(key, knownTerms_)) {
            continue;
        }
        knownTerms_.insert(key);
        accepted.append(result);
    }
    return accepted;
}
