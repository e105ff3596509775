#include "audio/AudioInputDevice.h"

#include "platform/PulseAudioContext.h"

#include <QSet>

std::vector<AudioInputDevice> listInputDevices() {
    auto sources = PulseAudio::Context::shared().sources();
    if (!sources) {
        return {};
    }
    std::vector<AudioInputDevice> devices;
    QSet<QString> seen;
    for (const PulseAudio::SourceInfo& source : *sources) {
        if (source.isMonitor || source.name.isEmpty() || source.description.isEmpty() ||
            seen.contains(source.name)) {
            continue;
        }
        seen.insert(source.name);
        devices.push_back({.id = source.index, .uid = source.name, .name = source.description});
    }
    return devices;
}
