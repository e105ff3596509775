#pragma once

#include "data/JsonCoding.h"
#include "data/Speaker.h"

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
        Speaker::Who speaker{};                // the side when both sources ran
        std::optional<QString> originalText{}; // the text before the first manual edit
        // Stands for speech that could not be recognised: the text says
        // when and why, and it is no one's words.
        bool unrecognized = false;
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
    // The same for a session known by its title and first line alone.
    static QString displayTitleOf(const std::optional<QString>& title, const QString& firstLine,
                                  bool hasLines);
    // Whether the session holds `query` (already trimmed and in lower case,
    // not empty) as the history search looks: in its display title, a term's
    // name or a line's text, in lower case, as a plain substring.
    bool holds(const QString& query) const;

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
