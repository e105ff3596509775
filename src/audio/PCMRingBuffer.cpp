#include "audio/PCMRingBuffer.h"

#include "audio/SpeechLogging.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// At 10 ms a write, a minute's worth.
constexpr std::size_t maxStamps = 6000;

// A reader that keeps falling behind would otherwise log on every read.
constexpr std::chrono::seconds overrunReportInterval{10};

std::size_t checkedCapacity(int sampleRate, double seconds) {
    const double samples = std::trunc(double(sampleRate) * seconds);
    // Also keeps the conversion below defined: NaN and values beyond the
    // integer range fail the comparison.
    if (!(samples >= 1.0 && samples < 0x1p62)) {
        throw std::invalid_argument("PCMRingBuffer: " + std::to_string(sampleRate) + " Hz for " +
                                    std::to_string(seconds) + " s is no usable ring size");
    }
    return static_cast<std::size_t>(samples);
}

} // namespace

PCMRingBuffer::PCMRingBuffer(int sampleRate, double seconds, std::string name)
    : storage_(checkedCapacity(sampleRate, seconds), 0.0f), sampleRate_(sampleRate),
      name_(std::move(name)) {}

void PCMRingBuffer::write(std::span<const float> samples) {
    write(samples, Clock::now());
}

void PCMRingBuffer::write(std::span<const float> samples, Clock::time_point capturedAt) {
    std::scoped_lock guard(lock_);
    const std::int64_t cap = capacity();
    std::size_t copied = 0;
    while (copied < samples.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
            cap - writeIndex_, static_cast<std::int64_t>(samples.size() - copied)));
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(copied), n,
                    storage_.begin() + static_cast<std::ptrdiff_t>(writeIndex_));
        writeIndex_ = (writeIndex_ + static_cast<std::int64_t>(n)) % cap;
        totalWritten_ += static_cast<std::int64_t>(n);
        copied += n;
    }
    if (samples.empty()) {
        return;
    }
    stamps_.push_back({totalWritten_, capturedAt});
    // Stamps for what the ring still holds, and a bounded number of them
    // should a writer deliver in tiny pieces.
    while (stamps_.size() > 1 &&
           (stamps_.front().end <= totalWritten_ - cap || stamps_.size() > maxStamps)) {
        stamps_.pop_front();
    }
}

std::optional<PCMRingBuffer::Clock::time_point>
PCMRingBuffer::captureTime(std::int64_t position) const {
    std::scoped_lock guard(lock_);
    if (stamps_.empty()) {
        return std::nullopt;
    }
    // The first write that ended after the position brought it; past the
    // newest write, count on from that.
    auto stamp = std::upper_bound(stamps_.begin(), stamps_.end(), position,
                                  [](std::int64_t p, const Stamp& s) { return p < s.end; });
    if (stamp == stamps_.end()) {
        --stamp;
    }
    const auto offset =
        std::chrono::duration<double>(double(position - (stamp->end - 1)) / sampleRate_);
    return stamp->capturedAt + std::chrono::duration_cast<Clock::duration>(offset);
}

std::optional<std::vector<float>> PCMRingBuffer::range(std::int64_t position,
                                                       std::int64_t count) const {
    std::scoped_lock guard(lock_);
    const std::int64_t cap = capacity();
    if (count < 0 || position < std::max<std::int64_t>(0, totalWritten_ - cap) ||
        position + count > totalWritten_) {
        return std::nullopt;
    }
    // The position's index, counted back from the newest sample.
    return copyLocked((writeIndex_ - (totalWritten_ - position) % cap + cap) % cap, count);
}

std::vector<float> PCMRingBuffer::latestSamples(std::int64_t n) const {
    std::scoped_lock guard(lock_);
    return latestLocked(n);
}

std::int64_t PCMRingBuffer::totalWritten() const {
    std::scoped_lock guard(lock_);
    return totalWritten_;
}

PCMRingBuffer::Since PCMRingBuffer::samplesSince(std::int64_t consumedTotal) const {
    Since result;
    std::int64_t missed = 0;
    {
        std::scoped_lock guard(lock_);
        result.total = totalWritten_;
        if (totalWritten_ > consumedTotal) {
            result.samples = latestLocked(totalWritten_ - consumedTotal);
            // Positions before `oldestKept` are gone; each is counted once,
            // however often a reader asks from before it.
            const std::int64_t oldestKept = totalWritten_ - capacity();
            missed = oldestKept - std::max(consumedTotal, lostCountedTo_);
            lostCountedTo_ = std::max(lostCountedTo_, oldestKept);
        }
    }
    noteOverwritten(std::max<std::int64_t>(missed, 0));
    return result;
}

void PCMRingBuffer::noteOverwritten(std::int64_t missed) const {
    if (missed > 0) {
        overwrittenUnread_ += missed;
    }
    std::scoped_lock guard(reportLock_);
    unreported_ += missed;
    if (unreported_ == 0) {
        return;
    }
    const auto now = Clock::now();
    if (lastReport_ && now - *lastReport_ < overrunReportInterval) {
        return;
    }
    qCWarning(lcSpeech).nospace() << name_.c_str() << " ring: " << unreported_ << " samples ("
                                  << double(unreported_) / sampleRate_
                                  << " s) were written over before they were read; "
                                  << overwrittenUnread_.load() << " in all";
    unreported_ = 0;
    lastReport_ = now;
}

std::vector<float> PCMRingBuffer::latestLocked(std::int64_t n) const {
    const std::int64_t cap = capacity();
    const std::int64_t count = std::min({n, totalWritten_, cap});
    if (count <= 0) {
        return {};
    }
    return copyLocked((writeIndex_ - count + cap) % cap, count);
}

std::vector<float> PCMRingBuffer::copyLocked(std::int64_t start, std::int64_t count) const {
    const std::int64_t cap = capacity();
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(count));
    const std::int64_t firstRun = std::min(cap - start, count);
    out.insert(out.end(), storage_.begin() + static_cast<std::ptrdiff_t>(start),
               storage_.begin() + static_cast<std::ptrdiff_t>(start + firstRun));
    if (firstRun < count) {
        out.insert(out.end(), storage_.begin(),
                   storage_.begin() + static_cast<std::ptrdiff_t>(count - firstRun));
    }
    return out;
}
