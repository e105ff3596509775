#pragma once

#include "PulseTestDaemon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The test process's own PulseAudio daemon, started before the first test
// and stopped after the last; null when it could not be started, with the
// reason in pulseUnavailableReason().
PulseTestDaemon* pulseDaemon();
QString pulseUnavailableReason();

// Skips when the machine has no PulseAudio; fails when it has one that would
// not start.
#define REQUIRE_PULSE_DAEMON()                                                                     \
    do {                                                                                           \
        if (!PulseTestDaemon::isInstalled()) {                                                     \
            GTEST_SKIP()                                                                           \
                << "pulseaudio, pactl, pacmd and paplay are needed (scripts/apt-packages.txt)";    \
        }                                                                                          \
        ASSERT_NE(pulseDaemon(), nullptr) << pulseUnavailableReason().toStdString();               \
    } while (false)

// Runs the Qt event loop until `done` holds or the time is up.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Where the signal is above `threshold`, in seconds of 16 kHz samples.
struct LoudSpan {
    double start = 0;
    double end = 0;
    double duration() const { return end - start; }
};
std::optional<LoudSpan> loudSpan(const std::vector<float>& samples, float threshold);
double rms(const std::vector<float>& samples, LoudSpan span);

// The record streams that clients (this program) connected to the daemon,
// by index, and their number.
QStringList clientRecordStreams();
int recordStreamCount();
