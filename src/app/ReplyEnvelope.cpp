#include "app/ReplyEnvelope.h"

#include "app/CorrectionRules.h"
#include "data/TextLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

#include <variant>

using TextLines::isLineBreak;

namespace {

// What one look at the outside of a reply finds: no framing of its kind (or
// the sent text's own), framing around no one sentence, or the inside.
struct Kept {};
struct Unusable {};
using Look = std::variant<Kept, Unusable, QString>;

struct Pair {
    char16_t open;
    char16_t close;
};
// Quotes and brackets whose two sides differ, of every script.
constexpr Pair pairs[] = {
    {u'“', u'”'},   {u'‘', u'’'},   {u'„', u'“'},   {u'‚', u'‘'},   {u'«', u'»'},   {u'»', u'«'},
    {u'‹', u'›'},   {u'「', u'」'}, {u'『', u'』'}, {u'《', u'》'}, {u'〈', u'〉'}, {u'〔', u'〕'},
    {u'【', u'】'}, {u'〖', u'〗'}, {u'〘', u'〙'}, {u'〚', u'〛'}, {u'（', u'）'}, {u'［', u'］'},
    {u'｛', u'｝'}, {u'｢', u'｣'},   {u'＜', u'＞'}, {u'〝', u'〞'}, {u'〝', u'〟'}, {u'﹁', u'﹂'},
    {u'﹃', u'﹄'}, {u'⟨', u'⟩'},   {u'(', u')'},   {u'[', u']'},   {u'{', u'}'},   {u'<', u'>'},
};
// Brackets that set a note apart after the sentence.
constexpr Pair notePairs[] = {{u'（', u'）'}, {u'(', u')'},   {u'[', u']'},  {u'【', u'】'},
                              {u'〔', u'〕'}, {u'［', u'］'}, {u'〖', u'〗'}};
// Marks that open and close alike: quotes, markdown's code and emphasis.
// Longest first, so "**" is never read as two "*".
constexpr QStringView sameMarks[] = {u"```", u"***", u"**", u"__", u"~~", u"\"",
                                     u"'",   u"＂",  u"＇", u"`",  u"*",  u"_"};

// The apostrophe of "it's" or "it’s" closes no quote.
bool isApostrophe(QStringView text, qsizetype at) {
    const QChar c = text.at(at);
    return (c == u'\'' || c == u'’') && at > 0 && at + 1 < text.size() &&
           text.at(at - 1).isLetterOrNumber() && text.at(at + 1).isLetterOrNumber();
}

qsizetype nextMark(QStringView text, QStringView mark, qsizetype from) {
    for (qsizetype at = text.indexOf(mark, from); at >= 0; at = text.indexOf(mark, at + 1)) {
        if (mark.size() != 1 || !isApostrophe(text, at)) {
            return at;
        }
    }
    return -1;
}

qsizetype markCount(QStringView text, QStringView mark) {
    qsizetype count = 0;
    for (qsizetype at = nextMark(text, mark, 0); at >= 0;
         at = nextMark(text, mark, at + mark.size())) {
        ++count;
    }
    return count;
}

// The text starts with the pair's opening side and ends with the closing
// side that answers it: "“A”和“B”" is two quotes, not one around it all.
bool encloses(QStringView text, Pair pair) {
    if (text.size() < 2 || text.front() != pair.open || text.back() != pair.close) {
        return false;
    }
    qsizetype depth = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == pair.open) {
            ++depth;
        } else if (c == pair.close && !isApostrophe(text, at)) {
            if (--depth == 0) {
                return at == text.size() - 1;
            }
        }
    }
    return false;
}

bool enclosedBy(QStringView text, QStringView mark) {
    return text.size() >= 2 * mark.size() && text.startsWith(mark) && text.endsWith(mark);
}

// Whether taking `peeled` for `kept` brings the reply nearer the sent text:
// the words of a label or a note that the sentence does not say. A colon or
// a bracket the model put into the sentence itself keeps its words.
bool dropsWordsNotSaid(const QString& sent, const QString& kept, const QString& peeled) {
    const QStringList said = CorrectionRules::comparisonUnits(sent);
    const QStringList withThem = CorrectionRules::comparisonUnits(kept);
    const QStringList without = CorrectionRules::comparisonUnits(peeled);
    constexpr qsizetype limit = CorrectionRules::comparableUnits;
    if (said.size() > limit || withThem.size() > limit) {
        return false;
    }
    const qsizetype keptDistance = CorrectionRules::unitDistance(said, withThem, 2 * limit);
    return keptDistance > 0 &&
           CorrectionRules::unitDistance(said, without, keptDistance - 1) < keptDistance;
}

Look fence(const QString& reply, const QString& sent) {
    static const QRegularExpression fenced(
        QStringLiteral(R"(\A(`{3,}|~{3,})[^\n]*\n(.*)\n\s*\1\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    if (sent.startsWith(QLatin1String("```")) || sent.startsWith(QLatin1String("~~~"))) {
        return Kept{};
    }
    const QRegularExpressionMatch match = fenced.match(reply);
    return match.hasMatch() ? Look(match.captured(2)) : Look(Kept{});
}

std::optional<QJsonDocument> jsonContainer(const QString& text) {
    if (!text.startsWith(u'{') && !text.startsWith(u'[')) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        return std::nullopt;
    }
    return document;
}

void collectStrings(const QJsonValue& value, QStringList& strings) {
    if (strings.size() > 1) {
        return;
    }
    if (value.isString()) {
        strings.append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            collectStrings(item, strings);
        }
    } else if (value.isObject()) {
        for (const QJsonValue& item : value.toObject()) {
            collectStrings(item, strings);
        }
    }
}

// {"corrected":"…"}, ["…"]: the one string is the answer, whatever else the
// object says (a flag, a score). Which of several strings is meant nobody
// can tell. A sentence that is JSON itself is kept, unless the one string
// is that JSON.
Look json(const QString& reply, const QString& sent) {
    const std::optional<QJsonDocument> document = jsonContainer(reply);
    if (!document) {
        return Kept{};
    }
    const bool sentIsJson = jsonContainer(sent).has_value();
    QStringList strings;
    collectStrings(document->isObject() ? QJsonValue(document->object())
                                        : QJsonValue(document->array()),
                   strings);
    if (strings.size() == 1 && (!sentIsJson || jsonContainer(strings.front().trimmed()))) {
        return strings.front();
    }
    return sentIsJson ? Look(Kept{}) : Look(Unusable{});
}

Look tag(const QString& reply, const QString& sent) {
    static const QRegularExpression tagged(
        QStringLiteral(R"(\A<([A-Za-z][\w.:-]*)(?:\s[^<>]*)?>(.*)</\1\s*>\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = tagged.match(reply);
    if (!match.hasMatch() || sent.startsWith(QLatin1Char('<') + match.captured(1))) {
        return Kept{};
    }
    return match.captured(2);
}

// A mark of the same shape on both sides: the two the sentence did not
// have, and not the closing and opening marks of two quoted parts
// ("\"A\" and \"B\"" with the sentence's first quote).
Look sameMark(const QString& reply, const QString& sent) {
    for (const QStringView mark : sameMarks) {
        if (!enclosedBy(reply, mark)) {
            continue;
        }
        if (enclosedBy(sent, mark)) {
            return Kept{};
        }
        if (markCount(reply, mark) != markCount(sent, mark) + 2) {
            continue;
        }
        const QStringView inside =
            QStringView(reply).sliced(mark.size(), reply.size() - 2 * mark.size());
        const qsizetype first = nextMark(inside, mark, 0);
        if (first >= 0 &&
            (first + mark.size() == inside.size() || inside.at(first + mark.size()).isSpace())) {
            continue;
        }
        qsizetype last = -1;
        for (qsizetype at = first; at >= 0; at = nextMark(inside, mark, at + mark.size())) {
            last = at;
        }
        if (last >= 0 && (last == 0 || inside.at(last - 1).isSpace())) {
            continue;
        }
        return inside.toString();
    }
    return Kept{};
}

Look pair(const QString& reply, const QString& sent) {
    for (const Pair& p : pairs) {
        if (!encloses(reply, p)) {
            continue;
        }
        if (encloses(sent, p)) {
            return Kept{};
        }
        return reply.sliced(1, reply.size() - 2);
    }
    return Kept{};
}

bool isStop(QChar c) {
    return QStringView(u"。．.!！?？").contains(c);
}

// "“…”。", "\"…\".": quotes or brackets the model closed before its full
// stop. The stop ends the sentence inside, once.
Look closedBeforeStop(const QString& reply, const QString& sent) {
    const auto withoutStops = [](const QString& text) {
        qsizetype end = text.size();
        while (end > 0 && isStop(text.at(end - 1))) {
            --end;
        }
        return text.first(end);
    };
    const QString core = withoutStops(reply);
    if (core.size() == reply.size() || core.isEmpty()) {
        return Kept{};
    }
    for (const auto look : {sameMark, pair}) {
        const Look found = look(core, withoutStops(sent));
        if (const QString* inside = std::get_if<QString>(&found)) {
            const QString text = inside->trimmed();
            return text.isEmpty() || isStop(text.back()) ? text : text + reply.sliced(core.size());
        }
    }
    return Kept{};
}

// A list item's number or bullet, a quote's ">", a heading's "#".
Look marker(const QString& reply, const QString& sent) {
    static const QRegularExpression markers[] = {
        QRegularExpression(QStringLiteral(R"(\A\d{1,3}(?:[.)．）](?=\s)|、)\s*)"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"(\A[-*+•·](?=\s)\s*)"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"(\A>\s*)"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"(\A#{1,6}(?=\s)\s*)"),
                           QRegularExpression::UseUnicodePropertiesOption),
    };
    for (const QRegularExpression& kind : markers) {
        const QRegularExpressionMatch match = kind.match(reply);
        if (!match.hasMatch()) {
            continue;
        }
        if (kind.match(sent).hasMatch()) {
            return Kept{};
        }
        return reply.sliced(match.capturedLength());
    }
    return Kept{};
}

// A half-width colon ends a label when a word or a space follows it, not in
// "10:30", "std::vector" or "http://".
bool endsLabel(const QString& text, qsizetype at) {
    const QChar c = text.at(at);
    if (c == u'：' || c == u'﹕') {
        return true;
    }
    if (c != u':' || text.at(at - 1) == u':') {
        return false;
    }
    if (at + 1 == text.size()) {
        return true;
    }
    const QChar next = text.at(at + 1);
    return next.isSpace() || next.unicode() >= 128 || next.isLetter() || next == u'*' ||
           next == u'_' || next == u'"' || next == u'\'';
}

// "修正后：…", "Corrected: …", "**Here is the corrected sentence:** …".
Look label(const QString& reply, const QString& sent) {
    const qsizetype end = std::min(reply.size(), ReplyEnvelope::noteLimit + 1);
    for (qsizetype at = 1; at < end; ++at) {
        if (isLineBreak(reply.at(at))) {
            return Kept{};
        }
        if (!endsLabel(reply, at)) {
            continue;
        }
        QString rest = reply.sliced(at + 1);
        // The label's own emphasis closes after its colon.
        for (const QLatin1StringView close : {QLatin1StringView("**"), QLatin1StringView("__")}) {
            if (rest.startsWith(close)) {
                rest.remove(0, close.size());
                break;
            }
        }
        rest = rest.trimmed();
        return dropsWordsNotSaid(sent, reply, rest) ? Look(rest) : Look(Kept{});
    }
    return Kept{};
}

// "…（已修正）", "… (no changes needed)".
Look note(const QString& reply, const QString& sent) {
    for (const Pair& p : notePairs) {
        if (reply.isEmpty() || reply.back() != p.close) {
            continue;
        }
        qsizetype depth = 0;
        for (qsizetype at = reply.size() - 1;
             at >= 0 && reply.size() - at <= ReplyEnvelope::noteLimit; --at) {
            const QChar c = reply.at(at);
            if (isLineBreak(c)) {
                break;
            }
            if (c == p.close) {
                ++depth;
            } else if (c == p.open && --depth == 0) {
                const QString before = reply.first(at).trimmed();
                if (before.isEmpty() || !dropsWordsNotSaid(sent, reply, before)) {
                    return Kept{};
                }
                return before;
            }
        }
        return Kept{};
    }
    return Kept{};
}

// "… — no changes needed", "…——无需修改": a note set apart by a dash. A
// hyphen counts only between spaces, so "LiteLLM-based" is one word.
Look dashNote(const QString& reply, const QString& sent) {
    for (qsizetype at = reply.size() - 1; at > 0 && reply.size() - at <= ReplyEnvelope::noteLimit;
         --at) {
        const QChar c = reply.at(at);
        if (isLineBreak(c)) {
            break;
        }
        const bool dash = c == u'—' || c == u'–' ||
                          (c == u'-' && reply.at(at - 1).isSpace() && at + 1 < reply.size() &&
                           reply.at(at + 1).isSpace());
        if (!dash) {
            continue;
        }
        qsizetype start = at;
        while (start > 0 && (reply.at(start - 1) == u'—' || reply.at(start - 1) == u'–')) {
            --start;
        }
        const QString before = reply.first(start).trimmed();
        if (!before.isEmpty() && dropsWordsNotSaid(sent, reply, before)) {
            return before;
        }
        at = start;
    }
    return Kept{};
}

} // namespace

namespace ReplyEnvelope {

std::optional<QString> unwrap(const QString& sent, const QString& reply) {
    const QString own = sent.trimmed();
    QString text = reply.trimmed();
    // Outermost first; every layer taken off leaves a shorter text, so this
    // ends.
    for (bool peeled = true; peeled && !text.isEmpty();) {
        peeled = false;
        for (const auto look :
             {fence, json, tag, sameMark, pair, closedBeforeStop, marker, label, note, dashNote}) {
            Look found = look(text, own);
            if (std::holds_alternative<Unusable>(found)) {
                return std::nullopt;
            }
            if (QString* inside = std::get_if<QString>(&found)) {
                text = inside->trimmed();
                peeled = true;
                break;
            }
        }
    }
    return text;
}

} // namespace ReplyEnvelope
