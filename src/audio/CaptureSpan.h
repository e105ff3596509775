#pragma once

#include <chrono>

// When a stretch of speech was captured: the moments its first and its last
// sample reached the program, on the steady clock. Both sources of a session
// stamp their rings on the same clock, so their speech can be compared.
struct CaptureSpan {
    using Clock = std::chrono::steady_clock;

    Clock::time_point first{};
    Clock::time_point last{};

    // How far apart two spans lie; zero when they overlap.
    Clock::duration distanceTo(const CaptureSpan& other) const {
        if (other.first > last) {
            return other.first - last;
        }
        if (first > other.last) {
            return first - other.last;
        }
        return Clock::duration::zero();
    }

    bool operator==(const CaptureSpan&) const = default;
};
