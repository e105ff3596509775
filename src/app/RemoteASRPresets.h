#pragma once

#include <QUrl>

#include <span>

// The remote transcription endpoints the settings offer in one click. Two
// are cloud services that answer nothing useful without a key; the other two
// are servers on this machine that usually need none.
namespace RemoteASRPresets {

struct Preset {
    const char* title; // UTF-8
    const char* url;
    const char* model;
    bool needsKey;
};

std::span<const Preset> table();

// Whether `endpoint` is on the host of a preset that needs a key.
bool needsKey(const QUrl& endpoint);

} // namespace RemoteASRPresets
