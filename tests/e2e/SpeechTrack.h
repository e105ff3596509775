#pragma once

// Utterances spoken by espeak-ng in several voices and at several rates,
// laid out on one track with known pauses, so a test knows where each one
// starts and ends.
#include "support/Speech.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

struct Utterance {
    QString text;
    QString voice;
    int wordsPerMinute = 0;
};

struct SpeechTrack {
    std::vector<float> samples;
    // Where each utterance is, in seconds from the start of the track.
    QList<std::pair<double, double>> spans;

    double seconds() const { return double(samples.size()) / Speech::sampleRate; }
    double length(qsizetype i) const { return spans[i].second - spans[i].first; }
    double longest() const {
        double most = 0;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            most = std::max(most, length(i));
        }
        return most;
    }

    // `lead` seconds of silence, then each utterance followed by `pause`
    // seconds, the last one by `tail`. None when espeak-ng or sox fails.
    static std::optional<SpeechTrack> make(const QList<Utterance>& utterances, double lead,
                                           double pause, double tail) {
        SpeechTrack track;
        Speech::append(track.samples, Speech::silence(lead));
        for (qsizetype i = 0; i < utterances.size(); ++i) {
            const Utterance& u = utterances[i];
            const auto spoken = Speech::say(u.text, u.voice, u.wordsPerMinute);
            if (!spoken) {
                return std::nullopt;
            }
            track.spans.append(Speech::append(track.samples, *spoken));
            Speech::append(track.samples,
                           Speech::silence(i + 1 < utterances.size() ? pause : tail));
        }
        return track;
    }
};

// Four sentences of clearly different lengths (about 1.5, 3.7, 2.6 and
// 4.6 s), so that a line's audio tells which one it was and whether two ran
// together.
inline QList<Utterance> fourSpeakers() {
    return {
        {QStringLiteral("Good morning everyone."), QStringLiteral("en-us"), 160},
        {QStringLiteral("The meeting starts with the deployment plan for next week."),
         QStringLiteral("en-gb+f3"), 150},
        {QStringLiteral("Please send me the quarterly report before Friday."),
         QStringLiteral("en-gb-scotland"), 190},
        {QStringLiteral(
             "After that we go through the open questions from the customer workshop one by one."),
         QStringLiteral("en-us+m3"), 175},
    };
}
