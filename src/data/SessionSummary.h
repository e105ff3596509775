#pragma once

#include "data/ExportChoice.h" // HTMLExporter::SaveChoice, the fourth export value
#include "data/JsonCoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// A misrecognised form and the correct term that replaces it.
struct TermReplacement {
    QString wrong;
    QString right;

    QJsonObject toJson() const;
    static JsonResult<TermReplacement> fromJson(const QJsonValue& value, const QString& path = {});

    bool operator==(const TermReplacement&) const = default;
};

// The AI summary of one saved session, carried from the summarizer to the
// exporters. Every member is always written and required on reading; dates
// are written as "yyyy-MM-ddTHH:mm:ssZ".
struct SessionSummary {
    struct Chapter {
        QString title;
        QString summary{};    // may be empty
        QStringList points{}; // may be empty
        // Indices into the session's lines; not checked against them, so a
        // consumer must treat one out of range as a missing line.
        std::int64_t startLineIndex = 0;
        std::int64_t endLineIndex = 0;
        QDateTime startDate{};
        QDateTime endDate{};

        QJsonObject toJson() const;
        static JsonResult<Chapter> fromJson(const QJsonValue& value, const QString& path = {});

        bool operator==(const Chapter&) const = default;
    };

    QString title;
    QString overview{};
    QStringList takeaways{};
    QList<Chapter> chapters{};
    QList<TermReplacement> replacements{};

    QJsonObject toJson() const;
    static JsonResult<SessionSummary> fromJson(const QJsonValue& value, const QString& path = {});

    bool operator==(const SessionSummary&) const = default;
};
