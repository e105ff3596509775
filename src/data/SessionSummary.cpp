#include "data/SessionSummary.h"

#include <QJsonArray>

using namespace JsonCoding;

namespace {

const QString kWrong = QStringLiteral("wrong");
const QString kRight = QStringLiteral("right");
const QString kTitle = QStringLiteral("title");
const QString kSummary = QStringLiteral("summary");
const QString kPoints = QStringLiteral("points");
const QString kStartLineIndex = QStringLiteral("startLineIndex");
const QString kEndLineIndex = QStringLiteral("endLineIndex");
const QString kStartDate = QStringLiteral("startDate");
const QString kEndDate = QStringLiteral("endDate");
const QString kOverview = QStringLiteral("overview");
const QString kTakeaways = QStringLiteral("takeaways");
const QString kChapters = QStringLiteral("chapters");
const QString kReplacements = QStringLiteral("replacements");

} // namespace

QJsonObject TermReplacement::toJson() const {
    return QJsonObject{{kWrong, wrong}, {kRight, right}};
}

JsonResult<TermReplacement> TermReplacement::fromJson(const QJsonValue& value,
                                                      const QString& path) {
    const auto object = requireObject(value, path);
    if (!object) {
        return std::unexpected(object.error());
    }
    auto wrong = requireString(*object, kWrong, path);
    auto right = requireString(*object, kRight, path);
    if (auto e = firstError(wrong, right)) {
        return std::unexpected(*e);
    }
    return TermReplacement{*wrong, *right};
}

QJsonObject SessionSummary::Chapter::toJson() const {
    return QJsonObject{{kTitle, title},
                       {kSummary, summary},
                       {kPoints, QJsonArray::fromStringList(points)},
                       {kStartLineIndex, qint64(startLineIndex)},
                       {kEndLineIndex, qint64(endLineIndex)},
                       {kStartDate, formatDate(startDate)},
                       {kEndDate, formatDate(endDate)}};
}

JsonResult<SessionSummary::Chapter> SessionSummary::Chapter::fromJson(const QJsonValue& value,
                                                                      const QString& path) {
    const auto object = requireObject(value, path);
    if (!object) {
        return std::unexpected(object.error());
    }
    auto title = requireString(*object, kTitle, path);
    auto summary = requireString(*object, kSummary, path);
    auto points = requireStringArray(*object, kPoints, path);
    auto startLineIndex = requireInteger(*object, kStartLineIndex, path);
    auto endLineIndex = requireInteger(*object, kEndLineIndex, path);
    auto startDate = requireDate(*object, kStartDate, path);
    auto endDate = requireDate(*object, kEndDate, path);
    if (auto e =
            firstError(title, summary, points, startLineIndex, endLineIndex, startDate, endDate)) {
        return std::unexpected(*e);
    }
    return Chapter{*title, *summary, *points, *startLineIndex, *endLineIndex, *startDate, *endDate};
}

QJsonObject SessionSummary::toJson() const {
    return QJsonObject{{kTitle, title},
                       {kOverview, overview},
                       {kTakeaways, QJsonArray::fromStringList(takeaways)},
                       {kChapters, encodeList(chapters)},
                       {kReplacements, encodeList(replacements)}};
}

JsonResult<SessionSummary> SessionSummary::fromJson(const QJsonValue& value, const QString& path) {
    const auto object = requireObject(value, path);
    if (!object) {
        return std::unexpected(object.error());
    }
    auto title = requireString(*object, kTitle, path);
    auto overview = requireString(*object, kOverview, path);
    auto takeaways = requireStringArray(*object, kTakeaways, path);
    auto chapters = decodeList<Chapter>(*object, kChapters, path);
    auto replacements = decodeList<TermReplacement>(*object, kReplacements, path);
    if (auto e = firstError(title, overview, takeaways, chapters, replacements)) {
        return std::unexpected(*e);
    }
    return SessionSummary{*title, *overview, *takeaways, std::move(*chapters),
                          std::move(*replacements)};
}
