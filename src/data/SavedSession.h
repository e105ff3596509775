#pragma once

#include "data/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One recorded session: its lines, its term cards and a few facts about it.
// Stored as one JSON object per history file and in the draft; an absent
// optional member is left out of the object, never written as null.
struct SavedSession {
    struct Line {
        QString text;
        QDateTime date;
        std::optional<QString> speaker{};      // "我" or "对方" when both sources ran
        std::optional<QString> originalText{}; // the text before the first manual edit
        // The text as recognised, before the language model first corrected it.
        std::optional<QString> recognizedText{};

        QJsonObject toJson() const;
        static JsonResult<Line> fromJson(const QJsonValue& value, const QString& path = {});

        bool operator==(const Line&) const = default;
    };

    struct Term {
        QString term;
        QString expansion; // may be empty
        QString explanation;

        QJsonObject toJson() const;
        static JsonResult<Term> fromJson(const QJsonValue& value, const QString& path = {});

        bool operator==(const Term&) const = default;
    };

    QUuid id;
    QDateTime date;
    std::optional<QString> title{};
    QString language{}; // "auto", "zh" or "en"
    QString source{};   // display name of the audio source
    QList<Line> lines{};
    QList<Term> terms{};

    // The trimmed title; else the first line's trimmed text, cut to 26
    // user-perceived characters plus "…"; else "未命名会话".
    QString displayTitle() const;

    bool hasContent() const { return !lines.isEmpty() || !terms.isEmpty(); }

    QJsonObject toJson() const;
    static JsonResult<SavedSession> fromJson(const QJsonValue& value);

    // History files are indented, the draft compact; members are sorted by
    // name either way.
    QByteArray encode(bool indented) const;
    static JsonResult<SavedSession> decode(const QByteArray& bytes);

    bool operator==(const SavedSession&) const = default;
};

// The canonical 36-character UUID text in upper case.
QString upperCaseUuid(const QUuid& id);
