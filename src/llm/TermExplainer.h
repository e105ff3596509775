#pragma once

#include "llm/LLMClient.h"
#include "llm/TermResult.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// Turns the running transcript into explained terms. The owner feeds final
// lines on its own thread; a loop on a thread of its own wakes once a second
// and, after a quiet pause or once enough text has gathered, sends up to
// 4,000 characters to the model's term extraction. Terms not seen before (in
// this explainer's life), also in slightly different spellings, go to
// `onTerms`.
//
// The callbacks run on the loop's thread. The loop never waits for the
// owner's thread, so an owner may stop and destroy the explainer from there.
class TermExplainer {
public:
    using Clock = std::chrono::steady_clock;

    // Time as the loop sees it; tests put a virtual clock here.
    struct Timing {
        std::function<Clock::time_point()> now;
        // Returns after `duration`, or at once when `stop` is requested.
        std::function<void(std::stop_token stop, Clock::duration duration)> sleep;
    };
    static Timing realTiming();

    using OnTerms = std::function<void(const QList<TermResult>& terms)>;
    using OnAvailability = std::function<void(bool available)>;

    static constexpr std::chrono::milliseconds passInterval{1000};
    static constexpr std::chrono::milliseconds quietPause{1500};
    static constexpr qsizetype flushThreshold = 400;
    static constexpr qsizetype chunkLimit = 4000;
    static constexpr qsizetype backlogLimit = 12000;
    static constexpr std::chrono::milliseconds longestDeferral{6000};

    TermExplainer(std::shared_ptr<const LLMClient> client, OnTerms onTerms,
                  OnAvailability onAvailability, Timing timing = realTiming());
    // Stops the loop and waits for it: at once when it sleeps, within about
    // a second when a request is in flight (the request is cancelled).
    ~TermExplainer();

    TermExplainer(const TermExplainer&) = delete;
    TermExplainer& operator=(const TermExplainer&) = delete;

    // Starts the loop; its first act is an availability probe. Once only.
    void start();
    // Ends the loop without a last request and drops the pending text.
    // Returns at once.
    void stop();

    // Appends the text and a line feed; keeps the newest 12,000 characters.
    void feed(const QString& text);

    // Used from the next request on.
    void setUserTerms(const QStringList& lines);
    void setScenePrompt(const QString& scene);
    // Which of the user's terms a request about a chunk carries; called on
    // the loop's thread, so what it reads must be safe to read from there.
    // Without one, every request carries the whole list.
    using TermPicker = std::function<QStringList(const QString& chunk)>;
    void setTermPicker(TermPicker picker);

    // The owner keeps this current (true while the model is busy with work
    // that should go first); a due request then waits, for at most 6 s in a
    // row. A flag rather than a question, so the loop never waits for the
    // owner's thread.
    void setShouldDeferFlush(bool defer);
    bool shouldDeferFlush() const { return deferFlush_; }

    QString pendingText() const;

    // A term's identity: lower-cased, then trimmed.
    static QString termKey(const QString& term);
    // Whether `key` is a slight variation of a known key: both longer than 4
    // characters, lengths differing by at most 1, and an edit distance of at
    // most 2 (at most 1 when the shorter has 7 characters or fewer).
    static bool isNearDuplicate(const QString& key, const QSet<QString>& known);

private:
    void run(std::stop_token stop);
    bool flushDue();
    void flushPending(std::stop_token stop);
    bool probe(std::stop_token stop);
    QList<TermResult> acceptNew(const QList<TermResult>& results);

    const std::shared_ptr<const LLMClient> client_;
    const OnTerms onTerms_;
    const OnAvailability onAvailability_;
    const Timing timing_;
    std::atomic<bool> deferFlush_{false};

    // Shared with the owner's thread.
    mutable std::mutex mutex_;
    QString pendingText_;
    Clock::time_point lastFeedAt_{};
    QStringList userTerms_;
    TermPicker termPicker_;
    QString scenePrompt_;

    // The loop's own.
    QSet<QString> knownTerms_;
    bool available_ = true;
    std::optional<Clock::time_point> deferStart_;

    // Last, so that it is joined before anything it uses goes away.
    std::jthread thread_;
};
