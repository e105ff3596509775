#pragma once

#include "audio/CaptureSpan.h"
#include "data/ExportChoice.h"
#include "data/SavedSession.h"
#include "data/Speaker.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One line of the transcript on screen (live or reviewed).
struct TranscriptLine {
    QUuid id = QUuid::createUuid();
    QString text{};
    Speaker::Who speaker{};         // the side while both sources run
    bool pendingCorrection = false; // the live correction has not finished
    QStringList uncertainWords{};   // the recogniser's low-confidence words
    QDateTime date{};
    std::optional<QString> originalText{}; // the text before the first manual edit
    // Stands for speech that could not be recognised (SavedSession::Line).
    bool unrecognized = false;
    // The text before the language model first corrected it: what taking
    // the correction back restores.
    std::optional<QString> recognizedText{};
    // When its speech was captured: live lines only, never stored.
    std::optional<CaptureSpan> spoken{};

    // Changed by hand: the recognised text is kept and differs.
    bool isUserEdited() const { return originalText && *originalText != text; }
    // Changed by the model or by hand: the text it came with can come back.
    bool canRestore() const {
        return isUserEdited() || (recognizedText && *recognizedText != text);
    }

    bool operator==(const TranscriptLine&) const = default;
};

struct TermCard {
    QUuid id = QUuid::createUuid();
    QString term{};
    QString expansion{};
    QString explanation{};
    bool operator==(const TermCard&) const = default;
};

// A term correction offered after a manual edit.
struct TermCorrectionSuggestion {
    QString wrongTerm{};
    QString correctedTerm{};
    bool operator==(const TermCorrectionSuggestion&) const = default;
};

// One level of undo for a deleted line.
struct DeletedTranscriptLineSnapshot {
    TranscriptLine line{};
    int index = 0;
    QUuid sessionID{};
    bool operator==(const DeletedTranscriptLineSnapshot&) const = default;
};

// The outcome line of a connection test.
struct ConnectionTestResult {
    bool ok = false;
    QString message{};
    bool operator==(const ConnectionTestResult&) const = default;
};

// What a running export with a summary stage writes, kept so that the
// summary can be skipped.
struct ExportContext {
    SavedSession session{};
    HTMLExporter::SaveChoice choice{};
    QString scene{};
    bool operator==(const ExportContext&) const = default;
};
