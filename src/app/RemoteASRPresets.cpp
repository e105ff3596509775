/*
 * Holds the fixed table of preset endpoints and tells, by host alone, whether an address belongs
 * to one that needs a key.
 */
#include "app/RemoteASRPresets.h"

namespace RemoteASRPresets {

namespace {

constexpr Preset presets[] = {
    {"硅基流动 SenseVoice", "https://api.siliconflow.cn/v1", "FunAudioLLM/SenseVoiceSmall", true},
    {"本地自建 (:8000)", "http://127.0.0.1:8000/v1", "whisper-large-v3-turbo", false},
    {"whisper.cpp (:8080)", "http://127.0.0.1:8080/inference", "whisper-1", false},
    {"Groq Whisper", "https://api.groq.com/openai/v1", "whisper-large-v3-turbo", true},
};

} // namespace

std::span<const Preset> table() {
    return presets;
}

// Scheme, port and path play no part, so another path on a listed host still counts; a subdomain
// does not, as the hosts must be equal.
bool needsKey(const QUrl& endpoint) {
    const QString host = endpoint.host().toLower();
    if (host.isEmpty()) {
        return false;
    }
    for (const Preset& preset : presets) {
        if (preset.needsKey && QUrl(QString::fromLatin1(preset.url)).host() == host) {
            return true;
        }
    }
    return false;
}

} // namespace RemoteASRPresets
