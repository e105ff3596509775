#include "llm/LLMReplies.h"

using namespace JsonCoding;

namespace {

const QString kTerm = QStringLiteral("term");
const QString kExpansion = QStringLiteral("expansion");
const QString kExplanation = QStringLiteral("explanation");
const QString kTerms = QStringLiteral("terms");
const QString kTitle = QStringLiteral("title");
const QString kSummary = QStringLiteral("summary");
const QString kPoints = QStringLiteral("points");
const QString kSections = QStringLiteral("sections");
const QString kReplacements = QStringLiteral("replacements");
const QString kOverview = QStringLiteral("overview");
const QString kTakeaways = QStringLiteral("takeaways");

// A line feed that is not the second half of a CR LF pair: the pair counts as
// one character and so is no line feed of its own.
qsizetype firstLoneLineFeed(const QString& text) {
    for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0;
         i = text.indexOf(QLatin1Char('\n'), i + 1)) {
        if (i == 0 || text.at(i - 1) != QLatin1Char('\r')) {
            return i;
        }
    }
    return -1;
}

} // namespace

QJsonObject TermResult::toJson() const {
    return QJsonObject{{kTerm, term}, {kExpansion, expansion}, {kExplanation, explanation}};
}

JsonResult<TermResult> TermResult::fromJson(const QJsonValue& value, const QString& path) {
    const auto object = requireObject(value, path);
    if (!object) {
        return std::unexpected(object.error());
    }
    const auto term = requireString(*object, kTerm, path);
    const auto expansion = requireString(*object, kExpansion, path);
    const auto explanation = requireString(*object, kExplanation, path);
    if (const auto e = firstError(term, expansion, explanation)) {
        return std::unexpected(*e);
    }
    return TermResult{*term, *expansion, *explanation};
}

JsonResult<TermsPayload> TermsPayload::fromJson(QByteArrayView json) {
    const auto root = parseObject(json.toByteArray());
    if (!root) {
        return std::unexpected(root.error());
    }
    auto terms = decodeList<TermResult>(*root, kTerms, {});
    if (!terms) {
        return std::unexpected(terms.error());
    }
    return TermsPayload{std::move(*terms)};
}

QJsonObject TermsPayload::toJson() const {
    return QJsonObject{{kTerms, encodeList(terms)}};
}

JsonResult<ChunkSectionDraft> ChunkSectionDraft::fromJson(const QJsonValue& value,
                                                          const QString& path) {
    const auto object = requireObject(value, path);
    if (!object) {
        return std::unexpected(object.error());
    }
    const auto title = requireString(*object, kTitle, path);
    const auto summary = requireString(*object, kSummary, path);
    const auto points = requireStringArray(*object, kPoints, path);
    if (const auto e = firstError(title, summary, points)) {
        return std::unexpected(*e);
    }
    return ChunkSectionDraft{*title, *summary, *points};
}

QJsonObject ChunkSectionDraft::toJson() const {
    return QJsonObject{
        {kTitle, title}, {kSummary, summary}, {kPoints, QJsonArray::fromStringList(points)}};
}

JsonResult<ChunkSummaryPayload> ChunkSummaryPayload::fromJson(QByteArrayView json) {
    const auto root = parseObject(json.toByteArray());
    if (!root) {
        return std::unexpected(root.error());
    }
    auto sections = decodeList<ChunkSectionDraft>(*root, kSections, {});
    if (!sections) {
        return std::unexpected(sections.error());
    }
    ChunkSummaryPayload payload{std::move(*sections)};
    // Optional: absent or null reads as no list.
    const QJsonValue replacements = root->value(kReplacements);
    if (!replacements.isUndefined() && !replacements.isNull()) {
        auto list = decodeList<TermReplacement>(*root, kReplacements, {});
        if (!list) {
            return std::unexpected(list.error());
        }
        payload.replacements = std::move(*list);
    }
    return payload;
}

QJsonObject ChunkSummaryPayload::toJson() const {
    QJsonObject out{{kSections, encodeList(sections)}};
    if (replacements) {
        out.insert(kReplacements, encodeList(*replacements));
    }
    return out;
}

JsonResult<OverviewSummaryPayload> OverviewSummaryPayload::fromJson(QByteArrayView json) {
    const auto root = parseObject(json.toByteArray());
    if (!root) {
        return std::unexpected(root.error());
    }
    const auto title = requireString(*root, kTitle, {});
    const auto overview = requireString(*root, kOverview, {});
    const auto takeaways = requireStringArray(*root, kTakeaways, {});
    if (const auto e = firstError(title, overview, takeaways)) {
        return std::unexpected(*e);
    }
    return OverviewSummaryPayload{*title, *overview, *takeaways};
}

QJsonObject OverviewSummaryPayload::toJson() const {
    return QJsonObject{{kTitle, title},
                       {kOverview, overview},
                       {kTakeaways, QJsonArray::fromStringList(takeaways)}};
}

std::optional<QByteArray> extractJSONPayload(const QString& reply) {
    const QString text = reply.trimmed();
    const QString fence = QStringLiteral("```");
    QString result = text;
    bool fenced = false;

    if (text.startsWith(fence)) {
        const qsizetype lineFeed = firstLoneLineFeed(text);
        const qsizetype lastFence = text.lastIndexOf(fence);
        if (lineFeed >= 0 && lastFence >= 0 && lineFeed < lastFence) {
            result = text.mid(lineFeed + 1, lastFence - lineFeed - 1).trimmed();
            fenced = true;
        }
    }
    if (!fenced && !text.startsWith(QLatin1Char('{'))) {
        const qsizetype open = text.indexOf(QLatin1Char('{'));
        const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
        if (open >= 0 && close >= 0 && open < close) {
            result = text.mid(open, close - open + 1);
        }
    }
    if (!result.isValidUtf16()) {
        return std::nullopt;
    }
    return result.toUtf8();
}
