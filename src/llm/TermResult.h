#pragma once

#include "data/JsonCoding.h"

#include <QJsonObject>
#include <QString>

// One explained term as the model returned it: its spelling, its English full
// form (empty when it is no abbreviation) and a one-sentence explanation.
// Values are kept exactly as received; cleaning belongs to the callers.
struct TermResult {
    QString term;
    QString expansion;
    QString explanation;

    QJsonObject toJson() const;
    static JsonResult<TermResult> fromJson(const QJsonValue& value, const QString& path = {});

    bool operator==(const TermResult&) const = default;
};
