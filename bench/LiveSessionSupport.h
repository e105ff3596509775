#pragma once

// What the whole-session benchmarks share: the private sound server they
// play into, a watcher that notes when each utterance ended in a ring, and
// small helpers for time and percentiles.
#include "audio/PCMRingBuffer.h"
#include "support/PulseTestDaemon.h"
#include "support/Speech.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace LiveSessionBench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The private PulseAudio daemon that main() started for the whole program.
inline PulseTestDaemon* soundServer = nullptr;

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Watches one ring from its own thread: an utterance has ended when 0.7 s
// of silence follow loud samples; its end is the moment its last loud
// sample was first seen in the ring.
class EndWatcher {
public:
    explicit EndWatcher(const PCMRingBuffer& ring)
        : thread_([this, &ring](std::stop_token stop) { watch(ring, stop); }) {}

    std::vector<Clock::time_point> ends() {
        thread_.request_stop();
        thread_.join();
        return ends_;
    }

private:
    void watch(const PCMRingBuffer& ring, std::stop_token stop) {
        std::int64_t consumed = ring.totalWritten();
        std::int64_t lastLoud = -1; // none since the last end
        Clock::time_point lastLoudSeen{};
        while (!stop.stop_requested()) {
            const PCMRingBuffer::Since read = ring.samplesSince(consumed);
            const Clock::time_point now = Clock::now();
            const std::int64_t first = read.total - std::int64_t(read.samples.size());
            for (std::size_t i = 0; i < read.samples.size(); ++i) {
                if (std::fabs(read.samples[i]) > 0.02f) {
                    lastLoud = first + std::int64_t(i);
                    lastLoudSeen = now;
                }
            }
            consumed = read.total;
            if (lastLoud >= 0 && consumed - lastLoud > Speech::sampleRate * 7 / 10) {
                ends_.push_back(lastLoudSeen);
                lastLoud = -1;
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    std::vector<Clock::time_point> ends_;
    std::jthread thread_;
};

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// Runs the event loop of this (the main) thread for a while.
inline void runEvents(Clock::duration duration) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

} // namespace LiveSessionBench
