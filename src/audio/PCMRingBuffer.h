#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A locked ring holding the most recent stretch of mono float samples. One
// writer (a capture's audio thread) and one reader (a pipeline); every
// operation takes the lock and only copies memory. Each write is stamped
// with the moment it was captured, so that a reader can tell when any
// sample it reads was heard.
class PCMRingBuffer {
public:
    using Clock = std::chrono::steady_clock;

    // capacity = sampleRate * seconds, truncated. A ring with no room for a
    // single sample cannot be written to (every write wraps modulo the
    // capacity), so such a ring is refused here: throws std::invalid_argument
    // when the capacity would be below 1 or the product is not a number (or
    // beyond any memory).
    // `name` says which source the ring carries in the system log.
    PCMRingBuffer(int sampleRate, double seconds, std::string name = "audio");

    PCMRingBuffer(const PCMRingBuffer&) = delete;
    PCMRingBuffer& operator=(const PCMRingBuffer&) = delete;

    // The last of the samples was captured now.
    void write(std::span<const float> samples);
    // The last of the samples was captured at `capturedAt`, the others one
    // sample period apart before it.
    void write(std::span<const float> samples, Clock::time_point capturedAt);

    // At most n of the newest samples, oldest first.
    std::vector<float> latestSamples(std::int64_t n) const;

    std::int64_t totalWritten() const;
    std::int64_t capacity() const { return static_cast<std::int64_t>(storage_.size()); }

    struct Since {
        std::vector<float> samples; // at most one capacity's worth, oldest first
        std::int64_t total = 0;     // totalWritten at the moment of the read
    };

    // The samples written after the running total reached `consumedTotal`,
    // together with the new total, in one locked step. Reading the total and
    // then the samples under two separate locks would let a write slip in
    // between: the reader would take the newest samples (one slice too late)
    // and then start the next read past them, repeating one slice and never
    // seeing another.
    //
    // A reader that fell more than a capacity behind gets the newest
    // capacity's worth; the samples written over before it came are counted
    // and reported in the system log, at most one line per ten seconds.
    Since samplesSince(std::int64_t consumedTotal) const;

    // Samples written over before a reader took them, over the ring's life.
    std::int64_t overwrittenUnread() const { return overwrittenUnread_.load(); }

    // When the sample at `position` (0 is the first ever written) was
    // captured, from the stamp of the write that brought it; a position not
    // written yet is counted on from the newest write. Positions older than
    // the ring's minute are counted back from the oldest stamp kept. None
    // before the first write.
    std::optional<Clock::time_point> captureTime(std::int64_t position) const;

    // The `count` samples from `position` on, or none unless the ring holds
    // every one of them (none written over, none still to come).
    std::optional<std::vector<float>> range(std::int64_t position, std::int64_t count) const;

private:
    // A write: the running total after it and when its last sample was captured.
    struct Stamp {
        std::int64_t end = 0;
        Clock::time_point capturedAt{};
    };

    std::vector<float> latestLocked(std::int64_t n) const;
    // `count` samples from index `start` of storage_ on, wrapping once.
    std::vector<float> copyLocked(std::int64_t start, std::int64_t count) const;
    // On the reader's thread, outside `lock_`.
    void noteOverwritten(std::int64_t missed) const;

    mutable std::mutex lock_;
    std::vector<float> storage_;
    std::int64_t writeIndex_ = 0;
    std::int64_t totalWritten_ = 0;
    const int sampleRate_;
    std::deque<Stamp> stamps_;

    const std::string name_;
    mutable std::int64_t lostCountedTo_ = 0; // under lock_: overruns counted up to here
    mutable std::atomic<std::int64_t> overwrittenUnread_{0};
    // The rate limit of the overrun line.
    mutable std::mutex reportLock_;
    mutable std::int64_t unreported_ = 0;
    mutable std::optional<Clock::time_point> lastReport_;
};
