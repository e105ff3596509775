#include "audio/EchoCanceller.h"

#include "audio/SpeechLogging.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Both streams are matched by when they were captured before they get here,
// so no delay is known beyond what the signals show; the library's minimum
// is taken.
constexpr int reportedDelayMs = 0;

const webrtc::StreamConfig monoFrames(EchoCanceller::sampleRate, 1);

} // namespace

QString EchoCanceller::Error::description() const {
    return QStringLiteral("无法启用回声消除（错误 %1）").arg(code);
}

std::expected<std::unique_ptr<EchoCanceller>, EchoCanceller::Error> EchoCanceller::create() {
    webrtc::Config config;
    // The delay between what the speakers play and what the microphone
    // hears is the room's and the devices' and unknown here: let the
    // canceller find it (delay-agnostic), over a filter long enough
    // (128 ms) for it to work from the first sentence on.
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create(config));
    if (!processing) {
        return std::unexpected(Error{});
    }
    webrtc::ProcessingConfig streams;
    for (webrtc::StreamConfig& stream : streams.streams) {
        stream = monoFrames;
    }
    if (const int status = processing->Initialize(streams); status != 0) {
        return std::unexpected(Error{status});
    }
    webrtc::EchoCancellation& canceller = *processing->echo_cancellation();
    // Speakers and microphone may run on different clocks; the far end is
    // matched to the microphone by time, and the delay estimation follows
    // what drift is left.
    if (const int status = canceller.enable_drift_compensation(false); status != 0) {
        return std::unexpected(Error{status});
    }
    // What is left of the echo while the filter adapts (at the start, after
    // a pause when the room's path has moved) is suppressed hard: the
    // recogniser turns even a faint echo into words of the user's. The cost
    // is the user's voice over the other party's, a few dB quieter.
    if (const int status =
            canceller.set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
        status != 0) {
        return std::unexpected(Error{status});
    }
    if (const int status = canceller.Enable(true); status != 0) {
        return std::unexpected(Error{status});
    }
    return std::unique_ptr<EchoCanceller>(new EchoCanceller(std::move(processing)));
}

EchoCanceller::EchoCanceller(std::unique_ptr<webrtc::AudioProcessing> processing)
    : processing_(std::move(processing)) {}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::addFarEnd(ConstFrame frame) {
    // The library wants somewhere to write a processed far end, which only
    // its speech-intelligibility stage (off) would change.
    std::array<float, frameSamples> unused;
    const float* source = frame.data();
    float* destination = unused.data();
    (void)processing_->ProcessReverseStream(&source, monoFrames, monoFrames, &destination);
}

void EchoCanceller::process(Frame frame) {
    std::array<float, frameSamples> near;
    std::copy(frame.begin(), frame.end(), near.begin());
    const float* source = near.data();
    float* destination = frame.data();
    (void)processing_->set_stream_delay_ms(reportedDelayMs);
    const int status = processing_->ProcessStream(&source, monoFrames, monoFrames, &destination);
    // A warning (a parameter out of range, truncated) still processed the frame.
    if (status == webrtc::AudioProcessing::kNoError ||
        status == webrtc::AudioProcessing::kBadStreamParameterWarning) {
        return;
    }
    std::copy(near.begin(), near.end(), frame.begin());
    if (!std::exchange(errorReported_, true)) {
        qCWarning(lcSpeech) << "echo canceller refused a frame, passing it unchanged: error"
                            << status;
    }
}
