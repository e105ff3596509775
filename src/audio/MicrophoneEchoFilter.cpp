#include "audio/MicrophoneEchoFilter.h"

#include "audio/SpeechLogging.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <span>
#include <stop_token>

namespace {

constexpr std::int64_t samplesPerMs = EchoCanceller::sampleRate / 1000;

// The capture times of both sides are taken as fragments arrive, a few ms
// apart from when they were captured; so is their offset. A far end more
// than this far off (a stream that restarted, samples lost) is moved at
// once; one a little off is moved only when that lasts (drifting clocks,
// not one late fragment).
constexpr std::int64_t farOffAtOnce = 100 * samplesPerMs;
constexpr std::int64_t farOffTolerated = 25 * samplesPerMs;
constexpr int framesOffBeforeRealigning = 10;

// An echo never comes before its sound, but it may come as good as at once
// (a microphone that records the output itself), and the two captures'
// latencies differ; the canceller's filter reaches back from 15 ms to 140 ms
// behind the far end it was last given. So each microphone frame goes with
// the system audio captured until 20 ms after it.
constexpr std::chrono::milliseconds farEndLead{20};

// Fragments arrive every 40 ms: half that keeps the delay small.
constexpr std::chrono::milliseconds passInterval{20};

// A sample at 16 kHz, exactly.
constexpr std::chrono::nanoseconds samplePeriod{1'000'000'000 / EchoCanceller::sampleRate};

// How far back a side's clock looks for its least-delayed stamp, and how
// much later than that a stamp has to be to count as a new start.
constexpr std::chrono::seconds clockMemory{3};
constexpr std::chrono::milliseconds clockRestart{100};

// The input only has to bridge a pass and the wait for the far end.
constexpr double inputSeconds = 5.0;

} // namespace

std::expected<std::unique_ptr<MicrophoneEchoFilter>, EchoCanceller::Error>
MicrophoneEchoFilter::create(std::shared_ptr<const PCMRingBuffer> farEnd,
                             std::shared_ptr<PCMRingBuffer> output) {
    auto canceller = EchoCanceller::create();
    if (!canceller) {
        return std::unexpected(canceller.error());
    }
    return std::unique_ptr<MicrophoneEchoFilter>(
        new MicrophoneEchoFilter(std::move(farEnd), std::move(output), std::move(*canceller)));
}

MicrophoneEchoFilter::MicrophoneEchoFilter(std::shared_ptr<const PCMRingBuffer> farEnd,
                                           std::shared_ptr<PCMRingBuffer> output,
                                           std::unique_ptr<EchoCanceller> canceller)
    : farEnd_(std::move(farEnd)), output_(std::move(output)),
      input_(std::make_shared<PCMRingBuffer>(EchoCanceller::sampleRate, inputSeconds,
                                             "microphone capture")),
      canceller_(std::move(canceller)) {}

MicrophoneEchoFilter::~MicrophoneEchoFilter() {
    stop();
}

void MicrophoneEchoFilter::start() {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::jthread([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            pass(Clock::now());
            wake.wait_for(lock, stop, passInterval, [] { return false; });
        }
    });
    pthread_setname_np(thread_.native_handle(), "quillmere.aec");
}

void MicrophoneEchoFilter::stop() {
    if (!thread_.joinable()) {
        return;
    }
    thread_.request_stop();
    thread_.join();
    qCInfo(lcSpeech).nospace() << "echo canceller: " << frames_ << " frames, "
                               << framesWithoutFarEnd_ << " without system audio, " << realignments_
                               << " realignments";
}

void MicrophoneEchoFilter::finish() {
    if (finished_) {
        return;
    }
    stop();
    // Past the wait for every frame taken: none is held back any more.
    pass(Clock::now() + farEndWait);
    finished_ = true;
}

void MicrophoneEchoFilter::SideClock::observe(const PCMRingBuffer& ring) {
    const std::int64_t total = ring.totalWritten();
    const std::optional<Clock::time_point> stamp = ring.captureTime(total - 1);
    if (total == observedTotal_ || !stamp) {
        return;
    }
    observedTotal_ = total;
    const Origin origin{.origin = *stamp - (total - 1) * samplePeriod, .stampedAt = *stamp};
    if (!origins_.empty() && origin.origin - origins_.front().origin > clockRestart) {
        origins_.clear();
    }
    // A window minimum: an origin that an earlier, newer one follows can
    // never be the earliest again.
    while (!origins_.empty() && origins_.back().origin >= origin.origin) {
        origins_.pop_back();
    }
    origins_.push_back(origin);
    while (origins_.size() > 1 && origin.stampedAt - origins_.front().stampedAt > clockMemory) {
        origins_.pop_front();
    }
}

std::optional<MicrophoneEchoFilter::Clock::time_point>
MicrophoneEchoFilter::SideClock::timeOf(std::int64_t position) const {
    if (origins_.empty()) {
        return std::nullopt;
    }
    return origins_.front().origin + position * samplePeriod;
}

std::optional<std::int64_t>
MicrophoneEchoFilter::SideClock::positionAt(Clock::time_point time) const {
    if (origins_.empty()) {
        return std::nullopt;
    }
    return (time - origins_.front().origin) / samplePeriod;
}

void MicrophoneEchoFilter::pass(Clock::time_point now) {
    if (finished_) {
        return;
    }
    inputClock_.observe(*input_);
    farEndClock_.observe(*farEnd_);
    PCMRingBuffer::Since taken = input_->samplesSince(inputRead_);
    const std::int64_t firstTaken = taken.total - std::int64_t(taken.samples.size());
    if (firstTaken != pendingStart_ + std::int64_t(pending_.size())) {
        // The input was written over before this pass came (a thread held
        // up for seconds): carry on from what is there.
        pending_.clear();
        pendingStart_ = firstTaken;
    }
    pending_.insert(pending_.end(), taken.samples.begin(), taken.samples.end());
    inputRead_ = taken.total;

    std::size_t done = 0;
    while (pending_.size() - done >= frameSamples) {
        const std::int64_t last = pendingStart_ + std::int64_t(done + frameSamples) - 1;
        const Clock::time_point capturedAt = input_->captureTime(last).value_or(now);
        Frame far;
        if (!farEndFor(inputClock_.timeOf(last).value_or(capturedAt), capturedAt, now, far)) {
            break; // later frames wait behind this one
        }
        const std::span<float, frameSamples> frame(pending_.data() + done, frameSamples);
        canceller_->addFarEnd(far);
        canceller_->process(frame);
        output_->write(frame, capturedAt);
        ++frames_;
        done += frameSamples;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(done));
    pendingStart_ += std::int64_t(done);
}

bool MicrophoneEchoFilter::farEndFor(Clock::time_point capturedAt, Clock::time_point arrivedAt,
                                     Clock::time_point now, Frame& frame) {
    const bool mayWait = now - arrivedAt < farEndWait;
    const auto silence = [&] {
        frame.fill(0.0f);
        ++framesWithoutFarEnd_;
        return true;
    };
    const std::optional<std::int64_t> lastWanted = farEndClock_.positionAt(capturedAt + farEndLead);
    if (!lastWanted) {
        // No system audio has arrived yet.
        return mayWait ? false : silence();
    }
    const std::int64_t wanted = *lastWanted - std::int64_t(frameSamples) + 1;
    if (!farCursor_) {
        farCursor_ = wanted;
    } else if (shouldRealign(*farCursor_ - wanted)) {
        farCursor_ = wanted;
        ++realignments_;
    }
    if (auto samples = farEnd_->range(*farCursor_, std::int64_t(frameSamples))) {
        std::copy(samples->begin(), samples->end(), frame.begin());
        *farCursor_ += std::int64_t(frameSamples);
        return true;
    }
    if (mayWait && *farCursor_ + std::int64_t(frameSamples) > farEnd_->totalWritten()) {
        return false;
    }
    // Still not there, or written over long ago: silence stands in, and the
    // far end moves on with the microphone's time.
    *farCursor_ += std::int64_t(frameSamples);
    return silence();
}

bool MicrophoneEchoFilter::shouldRealign(std::int64_t offset) {
    const std::int64_t size = std::abs(offset);
    if (size > farOffAtOnce) {
        framesOff_ = 0;
        return true;
    }
    if (size <= farOffTolerated) {
        framesOff_ = 0;
        return false;
    }
    if (++framesOff_ < framesOffBeforeRealigning) {
        return false;
    }
    framesOff_ = 0;
    return true;
}
