#pragma once

#include "app/CapturePorts.h"

// The captures of this machine: system audio and microphones through the
// sound server, and its list of input devices.
class LiveCaptureBackend final : public CaptureBackend {
public:
    std::unique_ptr<SystemAudioSource>
    makeSystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring) override;
    // Call on the main thread: the capture restarts itself there.
    std::unique_ptr<MicrophoneSource>
    makeMicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring) override;
    std::vector<AudioInputDevice> listInputDevices() override;
};
