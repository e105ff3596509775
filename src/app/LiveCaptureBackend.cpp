/*
 * Wraps the machine's two captures in the port interfaces the state works with. A factory call
 * moves the shared ring into a new wrapper, whose capture is built on it. Start and stop then pass
 * straight through, with a typed start error turned into its description. A stop reported by the
 * capture goes on through the wrapper's onStopped, without its error.
 */
#include "app/LiveCaptureBackend.h"

#include "audio/MicrophoneCapture.h"
#include "audio/SystemAudioCapture.h"

namespace {

class LiveSystemAudio final : public SystemAudioSource {
public:
    explicit LiveSystemAudio(std::shared_ptr<PCMRingBuffer> ring) : capture_(std::move(ring)) {
        // The capture's own thread reports; the error is of no use to the
        // state, which only restarts.
        capture_.onStopped = [this](const std::optional<SystemAudioCapture::CaptureError>&) {
            // Looked up at each report, so a handler set after construction is still reached; with
            // none set, the report is dropped.
            if (onStopped) {
                onStopped();
            }
        };
    }

    std::expected<void, QString> start() override {
        if (auto started = capture_.start(); !started) {
            return std::unexpected(started.error().description());
        }
        return {};
    }

    void stop() override { (void)capture_.stop(); }

private:
    SystemAudioCapture capture_;
};

class LiveMicrophone final : public MicrophoneSource {
public:
    explicit LiveMicrophone(std::shared_ptr<PCMRingBuffer> ring) : capture_(std::move(ring)) {
        capture_.onStopped = [this](const std::optional<MicrophoneCapture::CaptureError>&) {
            if (onStopped) {
                onStopped();
            }
        };
    }

    std::expected<void, QString> start(std::uint32_t deviceID) override {
        if (auto started = capture_.start(deviceID); !started) {
            return std::unexpected(started.error().description());
        }
        return {};
    }

    void stop() override { capture_.stop(); }

private:
    MicrophoneCapture capture_;
};

} // namespace

std::unique_ptr<SystemAudioSource>
LiveCaptureBackend::makeSystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring) {
    return std::make_unique<LiveSystemAudio>(std::move(ring));
}

std::unique_ptr<MicrophoneSource>
LiveCaptureBackend::makeMicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring) {
    return std::make_unique<LiveMicrophone>(std::move(ring));
}

std::vector<AudioInputDevice> LiveCaptureBackend::listInputDevices() {
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::listInputDevices();
}
