#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// A locked ring holding the most recent stretch of mono float samples. One
// writer (a capture's audio thread) and one reader (a pipeline); every
// operation takes the lock and only copies memory.
class PCMRingBuffer {
public:
    // capacity = sampleRate * seconds, truncated. A ring with no room for a
    // single sample cannot be written to (every write wraps modulo the
    // capacity), so such a ring is refused here: throws std::invalid_argument
    // when the capacity would be below 1 or the product is not a number (or
    // beyond any memory).
    PCMRingBuffer(int sampleRate, double seconds);

    PCMRingBuffer(const PCMRingBuffer&) = delete;
    PCMRingBuffer& operator=(const PCMRingBuffer&) = delete;

    void write(std::span<const float> samples);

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
    Since samplesSince(std::int64_t consumedTotal) const;

private:
    std::vector<float> latestLocked(std::int64_t n) const;

    mutable std::mutex lock_;
    std::vector<float> storage_;
    std::int64_t writeIndex_ = 0;
    std::int64_t totalWritten_ = 0;
};
