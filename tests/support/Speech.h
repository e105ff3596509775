#pragma once

#include <QString>

#include <optional>
#include <vector>

// Real speech for detector and pipeline tests: espeak-ng speaks, sox turns
// the result into 16 kHz mono float samples.
namespace Speech {

// The utterance trimmed to where its energy starts and ends, so that a test
// that pads it with silence knows exactly where speech is. None when
// espeak-ng or sox is missing or fails. A voice may carry a variant
// ("en-gb+f3"); the rate is in words per minute (0: espeak-ng's own, 175).
std::optional<std::vector<float>> say(const QString& text, const QString& voice = "en",
                                      int wordsPerMinute = 0);

std::vector<float> silence(double seconds);

// Appends `part` to `track` and returns the [start, end) of the part in seconds.
std::pair<double, double> append(std::vector<float>& track, const std::vector<float>& part);

inline constexpr int sampleRate = 16000;

} // namespace Speech
