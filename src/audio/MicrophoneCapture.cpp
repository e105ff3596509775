#include "audio/MicrophoneCapture.h"

#include "audio/CapturedSamples.h"
#include "data/SessionLog.h"
#include "platform/PulseAudioRecordStream.h"

#include <QMetaObject>

using PulseAudio::Context;

QString MicrophoneCapture::CaptureError::description() const {
    switch (kind) {
    case Kind::DeviceSetFailed:
        return QStringLiteral("无法打开输入设备（错误 %1）").arg(status);
    case Kind::NoInputFormat:
        return QStringLiteral("输入设备没有可用音频格式");
    case Kind::Platform:
        break;
    }
    return platform.description();
}

namespace {

// A rate the way the log has always shown it: "48000.0".
QString rateText(int rate) {
    return QString::number(double(rate), 'f', 1);
}

MicrophoneCapture::CaptureError openError(const PulseAudio::Error& error) {
    using Kind = MicrophoneCapture::CaptureError::Kind;
    if (error.kind == PulseAudio::Error::Kind::NoSuchEntity) {
        return {.kind = Kind::DeviceSetFailed, .status = error.code, .platform = error};
    }
    return {.kind = Kind::Platform, .platform = error};
}

} // namespace

MicrophoneCapture::MicrophoneCapture(PCMRingBuffer& ring) : ring_(ring) {
    reconfigureTimer_.setSingleShot(true);
    QObject::connect(&reconfigureTimer_, &QTimer::timeout, &mainThread_,
                     [this] { attemptRestart(pendingDeviceID_, pendingAttempt_); });
}

MicrophoneCapture::~MicrophoneCapture() {
    stop();
}

std::expected<void, MicrophoneCapture::CaptureError>
MicrophoneCapture::start(std::uint32_t deviceID) {
    isStopped_ = true;
    reconfigureTimer_.stop();
    tearDownEngine();
    currentDeviceID_ = deviceID;
    isStopped_ = false;
    return startEngine(deviceID);
}

void MicrophoneCapture::stop() {
    isStopped_ = true;
    reconfigureTimer_.stop();
    tearDownEngine();
    currentDeviceID_.reset();
}

std::expected<void, MicrophoneCapture::CaptureError>
MicrophoneCapture::startEngine(std::uint32_t deviceID) {
    auto device = Context::shared().source(deviceID);
    if (!device) {
        return std::unexpected(openError(device.error()));
    }
    if (device->spec.rate <= 0 || device->spec.channels <= 0) {
        return std::unexpected(CaptureError{.kind = CaptureError::Kind::NoInputFormat});
    }
    sessionLog(QStringLiteral("mic format: %1Hz %2ch")
                   .arg(rateText(device->spec.rate))
                   .arg(device->spec.channels));

    const std::uint64_t generation = ++generation_;
    // Hands an event of this stream to the main thread, where it is checked
    // against the stream that is current by then.
    auto post = [this, generation](bool streamEnded) {
        QMetaObject::invokeMethod(
            &mainThread_,
            [this, generation, streamEnded] { handleConfigurationChange(generation, streamEnded); },
            Qt::QueuedConnection);
    };

    // A fresh converter per stream: no resampler state carries over from a
    // device format that no longer applies.
    auto converter = std::make_shared<PCMFormatConverter>(16000.0);
    PulseAudio::RecordStream::Callbacks callbacks{
        .onSamples =
            [this, converter](const float* samples, std::size_t frames,
                              PulseAudio::SampleSpec spec) {
                writeCapturedSamples(*converter, ring_, samples, frames, spec);
            },
        .onEnded = [post](const PulseAudio::Error&) { post(true); },
    };

    auto observer = Context::shared().addObserver([post, deviceID](const PulseAudio::Event& event) {
        if (event.facility == PulseAudio::Event::Facility::Source && event.index == deviceID &&
            event.change != PulseAudio::Event::Change::New) {
            post(false);
        }
    });
    if (!observer) {
        return std::unexpected(CaptureError{.platform = observer.error()});
    }
    configObserver_ = *observer;

    auto stream = PulseAudio::RecordStream::open(deviceID, QStringLiteral("Microphone"),
                                                 std::move(callbacks));
    if (!stream) {
        Context::shared().removeObserver(std::exchange(configObserver_, 0));
        return std::unexpected(openError(stream.error()));
    }
    engine_ = std::move(*stream);
    activeFormat_ = engine_->source().spec;
    engineEnded_ = false;
    sessionLog(QStringLiteral("mic engine started, deviceID=%1").arg(deviceID));
    return {};
}

void MicrophoneCapture::tearDownEngine() {
    if (configObserver_ != 0) {
        Context::shared().removeObserver(std::exchange(configObserver_, 0));
    }
    // Closing the stream is what keeps two streams from ever writing into
    // the ring: once it returns, no callback of it runs.
    engine_.reset();
    activeFormat_.reset();
    ++generation_;
}

void MicrophoneCapture::handleConfigurationChange(std::uint64_t generation, bool streamEnded) {
    if (isStopped_ || !engine_ || generation != generation_ || !currentDeviceID_) {
        return;
    }
    engineEnded_ = engineEnded_ || streamEnded;
    const bool running = !engineEnded_;
    std::optional<PulseAudio::SampleSpec> newFormat;
    if (auto device = Context::shared().source(*currentDeviceID_)) {
        newFormat = device->spec;
    }
    // Volume, port and suspend changes arrive here too; they leave the
    // stream as it is.
    if (running && activeFormat_ && newFormat == activeFormat_) {
        return;
    }
    const PulseAudio::SampleSpec shown = newFormat.value_or(PulseAudio::SampleSpec{});
    sessionLog(QStringLiteral("mic engine configuration changed (running=%1, newFmt=%2Hz %3ch), "
                              "scheduling restart (deviceID=%4)")
                   .arg(running ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(rateText(shown.rate))
                   .arg(shown.channels)
                   .arg(*currentDeviceID_));
    reconfigureTimer_.stop();
    tearDownEngine();
    scheduleRestart(*currentDeviceID_, 1);
}

void MicrophoneCapture::scheduleRestart(std::uint32_t deviceID, int attempt) {
    pendingDeviceID_ = deviceID;
    pendingAttempt_ = attempt;
    reconfigureTimer_.start(attempt == 1 ? 250 : 600);
}

void MicrophoneCapture::attemptRestart(std::uint32_t deviceID, int attempt) {
    if (isStopped_) {
        return;
    }
    auto started = startEngine(deviceID);
    if (started) {
        return;
    }
    sessionLog(QStringLiteral("mic restart attempt %1 failed: %2")
                   .arg(attempt)
                   .arg(started.error().description()));
    if (attempt > 2) {
        if (onStopped) {
            onStopped(started.error());
        }
        return;
    }
    scheduleRestart(deviceID, attempt + 1);
}
