#include "app/AppState.h"
#include "app/AudioCapture.h"

QString AppState::sourceDisplayName() const {
    const AudioSource& current = session_->source();
    // The device list as last refreshed; a device not in it is named
    // generically rather than looked up again.
    QString deviceName = QStringLiteral("麦克风");
    for (const AudioInputDevice& device : audioCapture_->inputDevices()) {
        if (device.uid == current.deviceUID) {
            deviceName = device.name;
            break;
        }
    }
    switch (current.kind) {
    case AudioSource::Kind::Microphone:
        return deviceName;
    case AudioSource::Kind::SystemAndMic:
        return QStringLiteral("系统音频 + ") + deviceName;
    case AudioSource::Kind::System:
        break;
    }
    return QStringLiteral("系统音频");
}
