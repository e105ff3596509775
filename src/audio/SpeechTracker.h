#pragma once

#include "audio/ASREngine.h"

#include <memory>
#include <span>
#include <vector>

// The detector's verdicts over a pipeline's pending buffer, kept from one
// step to the next so that each 32 ms window is examined once: a step runs
// the detector over the windows that arrived since the last one, its state
// carried on, and builds the spans from every window's probability. The
// spans are those a detection over the whole buffer would give, except that
// a last window not yet whole waits for the next step (the buffer a caller
// may examine ends at the last whole window, examinable()).
//
// When the buffer loses its front (restart()), what is left starts afresh:
// the next step examines it from its first window, from the detector's
// reset state, as a detection of the shortened buffer would.
//
// An engine that offers no stream is asked about the whole buffer at every
// step instead. Used by the pipeline's thread only.
class SpeechTracker {
public:
    explicit SpeechTracker(std::shared_ptr<ASREngine> engine);
    ~SpeechTracker();

    SpeechTracker(const SpeechTracker&) = delete;
    SpeechTracker& operator=(const SpeechTracker&) = delete;

    // How much of a buffer of `available` samples the next detection may
    // look at. The first call opens the engine's stream.
    std::size_t examinable(std::size_t available);

    // The spans over `buffer`, the front of the pending buffer up to what
    // examinable() allowed, or all of it when `whole`: a last window not yet
    // whole is then examined too, padded with zeros (for the last step of
    // all; the next detection starts afresh).
    std::vector<SpeechSpan> detect(std::span<const float> buffer, bool whole = false);

    // The pending buffer lost its front.
    void restart();

private:
    bool streaming() const { return stream_ != nullptr; }

    const std::shared_ptr<ASREngine> engine_;
    std::unique_ptr<SpeechStream> stream_;
    bool opened_ = false;
    // One per whole window from the front of the pending buffer.
    std::vector<float> probabilities_;
    // The detector's state is not that after `probabilities_`.
    bool mustRestart_ = true;
};
