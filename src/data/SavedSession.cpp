#include "data/SavedSession.h"

#include "data/TextGraphemes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

using namespace JsonCoding;

namespace {

const QString kText = QStringLiteral("text");
const QString kDate = QStringLiteral("date");
const QString kSpeaker = QStringLiteral("speaker");
const QString kOriginalText = QStringLiteral("originalText");
const QString kUnrecognized = QStringLiteral("unrecognized");
const QString kRecognizedText = QStringLiteral("recognizedText");
const QString kTerm = QStringLiteral("term");
const QString kExpansion = QStringLiteral("expansion");
const QString kExplanation = QStringLiteral("explanation");
const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kLanguage = QStringLiteral("language");
const QString kSource = QStringLiteral("source");
const QString kLines = QStringLiteral("lines");
const QString kTerms = QStringLiteral("terms");

constexpr qsizetype displayTitleLength = 26;

} // namespace

QString upperCaseUuid(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject SavedSession::Line::toJson() const {
    QJsonObject object{{kText, text}, {kDate, formatDate(date)}};
    if (const std::optional<QString> said = Speaker::textOf(speaker)) {
        object.insert(kSpeaker, *said);
    }
    if (originalText) {
        object.insert(kOriginalText, *originalText);
    }
    if (unrecognized) {
        object.insert(kUnrecognized, true);
    }
    if (recognizedText) {
        object.insert(kRecognizedText, *recognizedText);
    }
    return object;
}

JsonResult<SavedSession::Line> SavedSession::Line::fromJson(const QJsonValue& value,
                                                            const QString& path) {
    const auto object = requireObject(value, path);
    if (!object) {
        return std::unexpected(object.error());
    }
    auto text = requireString(*object, kText, path);
    auto date = requireDate(*object, kDate, path);
    auto speaker = optionalString(*object, kSpeaker, path);
    auto originalText = optionalString(*object, kOriginalText, path);
    auto unrecognized = optionalBool(*object, kUnrecognized, path);
    auto recognizedText = optionalString(*object, kRecognizedText, path);
    if (auto e = firstError(text, date, speaker, originalText, unrecognized, recognizedText)) {
        return std::unexpected(*e);
    }
    return Line{*text,         *date,         Speaker::fromText(*speaker),
                *originalText, *unrecognized, *recognizedText};
}

QJsonObject SavedSession::Term::toJson() const {
    return QJsonObject{{kTerm, term}, {kExpansion, expansion}, {kExplanation, explanation}};
}

JsonResult<SavedSession::Term> SavedSession::Term::fromJson(const QJsonValue& value,
                                                            const QString& path) {
    const auto object = requireObject(value, path);
    if (!object) {
        return std::unexpected(object.error());
    }
    auto term = requireString(*object, kTerm, path);
    auto expansion = requireString(*object, kExpansion, path);
    auto explanation = requireString(*object, kExplanation, path);
    if (auto e = firstError(term, expansion, explanation)) {
        return std::unexpected(*e);
    }
    return Term{*term, *expansion, *explanation};
}

QString SavedSession::displayTitle() const {
    return displayTitleOf(title, lines.isEmpty() ? QString() : lines.front().text,
                          !lines.isEmpty());
}

QString SavedSession::displayTitleOf(const std::optional<QString>& title, const QString& firstLine,
                                     bool hasLines) {
    if (title) {
        const QStringView trimmed = QStringView(*title).trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed.toString();
        }
    }
    if (hasLines) {
        // Only the start of the line is looked at: a first line can be
        // megabytes long.
        const QStringView first = QStringView(firstLine).trimmed();
        if (!first.isEmpty()) {
            if (const auto cut = TextGraphemes::cutAfter(first, displayTitleLength)) {
                return first.first(*cut).toString() + QChar(0x2026);
            }
            return first.toString();
        }
    }
    return QStringLiteral("未命名会话");
}

bool SavedSession::holds(const QString& query) const {
    const auto holds = [&query](const QString& text) { return text.toLower().contains(query); };
    return holds(displayTitle()) ||
           std::ranges::any_of(terms, [&](const Term& term) { return holds(term.term); }) ||
           std::ranges::any_of(lines, [&](const Line& line) { return holds(line.text); });
}

QJsonObject SavedSession::toJson() const {
    QJsonObject object{{kId, upperCaseUuid(id)},    {kDate, formatDate(date)},
                       {kLanguage, language},       {kSource, source},
                       {kLines, encodeList(lines)}, {kTerms, encodeList(terms)}};
    if (title) {
        object.insert(kTitle, *title);
    }
    return object;
}

JsonResult<SavedSession> SavedSession::fromJson(const QJsonValue& value) {
    const auto object = requireObject(value, {});
    if (!object) {
        return std::unexpected(object.error());
    }
    SavedSession session;
    const auto idText = requireString(*object, kId, {});
    if (!idText) {
        return std::unexpected(idText.error());
    }
    // Only the bare 36-character form; QUuid would also take braces. The nil
    // UUID is a well-formed id too, so validity is judged on the text.
    static const QRegularExpression uuidText(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    session.id = QUuid::fromString(*idText);
    if (!uuidText.match(*idText).hasMatch()) {
        return std::unexpected(JsonDecodeError{JsonDecodeError::Kind::InvalidValue, kId,
                                               QStringLiteral("“%1”不是 UUID").arg(*idText)});
    }
    auto date = requireDate(*object, kDate, {});
    auto title = optionalString(*object, kTitle, {});
    auto language = requireString(*object, kLanguage, {});
    auto source = requireString(*object, kSource, {});
    auto lines = decodeList<Line>(*object, kLines, {});
    auto terms = decodeList<Term>(*object, kTerms, {});
    if (auto e = firstError(date, title, language, source, lines, terms)) {
        return std::unexpected(*e);
    }
    session.date = *date;
    session.title = *title;
    session.language = *language;
    session.source = *source;
    session.lines = std::move(*lines);
    session.terms = std::move(*terms);
    return session;
}

QByteArray SavedSession::encode(bool indented) const {
    return JsonCoding::encodeDocument(QJsonDocument(toJson()),
                                      indented ? QJsonDocument::Indented : QJsonDocument::Compact);
}

JsonResult<SavedSession> SavedSession::decode(const QByteArray& bytes) {
    const auto object = parseStrictObject(bytes);
    if (!object) {
        return std::unexpected(object.error());
    }
    return fromJson(*object);
}
