#pragma once

#include "app/TranscriptTypes.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The line beside a connection-test button: what the last test left, or,
// for the language-model test, a hint while there is no result yet.
struct ConnectionTestLine {
    enum class Tone { Success, Error, Warning, Hint };

    bool visible = false;
    QString text{};
    QString icon{}; // a name of the icon table; empty for none
    Tone tone = Tone::Hint;

    bool operator==(const ConnectionTestLine&) const = default;

    // The language-model test: green check or red triangle, else the hint.
    static ConnectionTestLine forLanguageModel(const std::optional<ConnectionTestResult>& result);
    // The remote-transcription test: green check or amber triangle, else
    // nothing at all.
    static ConnectionTestLine forTranscription(const std::optional<ConnectionTestResult>& result);

    // visible, text, icon and tone ("success", "error", "warning" or
    // "hint") for QML.
    QVariantMap toVariantMap() const;
};
