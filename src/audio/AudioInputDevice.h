#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

// One input device (a sound-server source that is not a monitor). The uid is
// what the program stores and passes around; the id (the source's index) is
// only good for the current server session, since a device that is plugged
// in again gets a new one.
struct AudioInputDevice {
    std::uint32_t id = 0; // the source index, used to open the device
    QString uid{};        // the source name, stable across reconnection
    QString name{};       // the description the system shows

    bool operator==(const AudioInputDevice&) const = default;
};

inline size_t qHash(const AudioInputDevice& device, size_t seed = 0) {
    return qHashMulti(seed, device.id, device.uid, device.name);
}

// The machine's input devices in the order the sound server lists them,
// asked afresh on every call. Monitors of outputs, entries without a name or
// uid and repeated uids (the first one wins) are left out. Never fails: when
// the server cannot be asked the list is empty. Blocks briefly on the sound
// server; never call it from the server's own thread.
std::vector<AudioInputDevice> listInputDevices();
