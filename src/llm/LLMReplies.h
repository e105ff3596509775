#pragma once

#include "data/JsonCoding.h"
#include "data/SessionSummary.h"
#include "llm/TermResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The JSON objects the model is told to answer with. Decoding is strict: keys
// are the field names, unknown keys are ignored, and a missing required key or
// a value of the wrong JSON type fails the whole reply.

struct TermsPayload {
    QList<TermResult> terms;

    static JsonResult<TermsPayload> fromJson(QByteArrayView json);
    QJsonObject toJson() const;
    bool operator==(const TermsPayload&) const = default;
};

struct ChunkSectionDraft {
    QString title;
    QString summary;
    QStringList points;

    static JsonResult<ChunkSectionDraft> fromJson(const QJsonValue& value,
                                                  const QString& path = {});
    QJsonObject toJson() const;
    bool operator==(const ChunkSectionDraft&) const = default;
};

struct ChunkSummaryPayload {
    QList<ChunkSectionDraft> sections;
    // Absent when the reply has no "replacements" key (or a null one).
    std::optional<QList<TermReplacement>> replacements{};

    static JsonResult<ChunkSummaryPayload> fromJson(QByteArrayView json);
    QJsonObject toJson() const;
    bool operator==(const ChunkSummaryPayload&) const = default;
};

struct OverviewSummaryPayload {
    QString title;
    QString overview;
    QStringList takeaways;

    static JsonResult<OverviewSummaryPayload> fromJson(QByteArrayView json);
    QJsonObject toJson() const;
    bool operator==(const OverviewSummaryPayload&) const = default;
};

// Cuts the JSON object out of a free-text reply: the inside of a ``` fence
// when the reply is fenced, the reply itself when it starts with "{", else the
// span from the first "{" to the last "}" when there is one. Empty optional
// when the cut-out holds unpaired surrogates and so has no UTF-8 form.
std::optional<QByteArray> extractJSONPayload(const QString& reply);
