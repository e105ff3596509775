#include "audio/PCMRingBuffer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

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

PCMRingBuffer::PCMRingBuffer(int sampleRate, double seconds)
    : storage_(checkedCapacity(sampleRate, seconds), 0.0f) {}

void PCMRingBuffer::write(std::span<const float> samples) {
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
    std::scoped_lock guard(lock_);
    Since result;
    result.total = totalWritten_;
    if (totalWritten_ > consumedTotal) {
        result.samples = latestLocked(totalWritten_ - consumedTotal);
    }
    return result;
}

std::vector<float> PCMRingBuffer::latestLocked(std::int64_t n) const {
    const std::int64_t cap = capacity();
    const std::int64_t count = std::min({n, totalWritten_, cap});
    if (count <= 0) {
        return {};
    }
    const std::int64_t start = (writeIndex_ - count + cap) % cap;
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
