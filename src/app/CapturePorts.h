#pragma once

#include "audio/AudioInputDevice.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

class PCMRingBuffer;

// The two kinds of capture as the application state drives them. The live
// forms wrap SystemAudioCapture and MicrophoneCapture; tests put fakes here.
// Errors are the capture's description in the user's language.

class SystemAudioSource {
public:
    virtual ~SystemAudioSource() = default;
    // Called when recording ended by itself; may run on any thread. Set it
    // before start().
    std::function<void()> onStopped;
    // Blocks briefly on the sound server: call from a worker.
    virtual std::expected<void, QString> start() = 0;
    virtual void stop() = 0;
};

class MicrophoneSource {
public:
    virtual ~MicrophoneSource() = default;
    // Called when the device could not be reopened after a change.
    std::function<void()> onStopped;
    virtual std::expected<void, QString> start(std::uint32_t deviceID) = 0;
    virtual void stop() = 0;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // A capture keeps its ring: it may be stopped on a worker after the
    // state that made it has gone.
    virtual std::unique_ptr<SystemAudioSource>
    makeSystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring) = 0;
    virtual std::unique_ptr<MicrophoneSource>
    makeMicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring) = 0;
    // Asked afresh on every call; blocks briefly on the sound server.
    virtual std::vector<AudioInputDevice> listInputDevices() = 0;
};
