#include "data/UserTerms.h"

#include "data/DataFolder.h"
#include "data/TextGraphemes.h"
#include "data/UserTextFile.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace UserTerms {

namespace {

const QString header = QStringLiteral("# 自定义术语与同音纠错词库：一行一条，# 开头是注释。\n"
                                      "# 标准写法示例：LiteLLM\n"
                                      "# 同音/误识映射示例：LiteLLM <= Light M, Night LM   "
                                      "（也支持写作 Light M -> LiteLLM）\n");

// Looked for in this order; the first that occurs anywhere decides.
struct Operator {
    QString text;
    bool canonicalOnLeft;
};
const std::array<Operator, 6> operators = {{
    {QStringLiteral("<="), true},
    {QStringLiteral("<-"), true},
    {QStringLiteral("\u2190"), true}, // ←
    {QStringLiteral("->"), false},
    {QStringLiteral("=>"), false},
    {QStringLiteral("\u2192"), false}, // →
}};

// Aliases are split at these; plain terms at the next set. The bar and the
// slash separate aliases only ("A/B" is one term), the tab plain terms only.
bool isAliasSeparator(QChar c) {
    return QStringView(u",，、;；|/").contains(c);
}
bool isPlainTermSeparator(QChar c) {
    return QStringView(u",，、;；\t").contains(c);
}

template <typename Predicate> QStringList splitAt(const QString& text, Predicate isSeparator) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text.at(i))) {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// Two texts are equal ignoring case exactly when their keys are equal: each
// code point simply case-folded, which is what QString::compare() with
// Qt::CaseInsensitive compares. A set of keys keeps the duplicate checks
// linear however many aliases a line holds.
QString caseKey(const QString& text) {
    QString key(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            out[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                   text.at(i + 1).isLowSurrogate()) {
            // Simple folding keeps a code point in its plane, so the pair
            // stays a pair.
            const char32_t folded =
                QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            out[i] = QChar::highSurrogate(folded);
            out[++i] = QChar::lowSurrogate(folded);
        } else {
            out[i] = char16_t(QChar::toCaseFolded(char32_t(unit)));
        }
    }
    return key;
}

// Adds the key; false when it was there already.
bool insertNew(QSet<QString>& set, QString key) {
    const qsizetype before = set.size();
    set.insert(std::move(key));
    return set.size() != before;
}

QStringList splitAliases(const QString& aliasText, const QString& canonical) {
    QStringList aliases;
    QSet<QString> seen{caseKey(canonical)};
    for (const QString& raw : splitAt(aliasText, isAliasSeparator)) {
        const QString piece = raw.trimmed();
        if (!piece.isEmpty() && insertNew(seen, caseKey(piece))) {
            aliases.append(piece);
        }
    }
    return aliases;
}

// Merges entries whose canonicals are equal in lower case into the first of
// them, in order of first appearance.
class Merger {
public:
    void add(Entry entry) {
        const QString key = entry.canonical.toLower();
        const auto found = indexByKey_.constFind(key);
        if (found == indexByKey_.constEnd()) {
            indexByKey_.insert(key, result_.size());
            result_.append(std::move(entry));
            return;
        }
        Entry& first = result_[*found];
        // The keys of an entry's names, made when a second line first adds
        // to it: most entries never need them.
        auto seen = seenByEntry_.find(*found);
        if (seen == seenByEntry_.end()) {
            seen = seenByEntry_.insert(*found, {});
            seen->reserve(first.aliases.size() + entry.aliases.size() + 1);
            seen->insert(caseKey(first.canonical));
            for (const QString& alias : first.aliases) {
                seen->insert(caseKey(alias));
            }
        }
        for (QString& alias : entry.aliases) {
            if (insertNew(*seen, caseKey(alias))) {
                first.aliases.append(std::move(alias));
            }
        }
    }

    QList<Entry> take() { return std::move(result_); }

private:
    QList<Entry> result_;
    QHash<QString, qsizetype> indexByKey_;
    QHash<qsizetype, QSet<QString>> seenByEntry_;
};

bool containsAnyOperator(const QString& line) {
    return line.contains(QLatin1Char('=')) ||
           std::ranges::any_of(operators,
                               [&](const Operator& op) { return line.contains(op.text); });
}

const std::array<QStringView, 3> bullets = {u"- ", u"* ", u"\u2022 "};

bool startsWithBullet(const QString& line) {
    return std::ranges::any_of(bullets, [&](QStringView b) { return line.startsWith(b); });
}

// Whether `line`, as a line of the file, loads as `canonical` without
// aliases: a line without operators is first split at the plain-term
// separators, then every line is parsed.
bool readsBackAsPlainTerm(const QString& line, const QString& canonical) {
    if (!containsAnyOperator(line) && std::ranges::any_of(line, isPlainTermSeparator)) {
        return false;
    }
    const auto entry = parseLine(line);
    return entry && entry->canonical == canonical && entry->aliases.isEmpty();
}

bool isAscii(const QString& text) {
    return std::ranges::all_of(text, [](QChar c) { return c.unicode() <= 0x7F; });
}

} // namespace

std::optional<Entry> parseLine(const QString& input) {
    QString line = input.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
        return std::nullopt;
    }
    for (const QStringView bullet : bullets) {
        if (line.startsWith(bullet)) {
            line = line.mid(2).trimmed();
            if (line.isEmpty()) {
                return std::nullopt;
            }
            break;
        }
    }

    for (const Operator& op : operators) {
        const qsizetype at = line.indexOf(op.text);
        if (at < 0) {
            continue;
        }
        const QString left = line.left(at);
        const QString right = line.mid(at + op.text.size());
        const QString canonical = (op.canonicalOnLeft ? left : right).trimmed();
        if (canonical.isEmpty()) {
            return std::nullopt;
        }
        return Entry{canonical, splitAliases(op.canonicalOnLeft ? right : left, canonical)};
    }

    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals >= 0 && line.mid(equals + 1, 1) != QLatin1String("=")) {
        const QString canonical = line.left(equals).trimmed();
        const QString aliasText = line.mid(equals + 1);
        if (!canonical.isEmpty() && !aliasText.trimmed().isEmpty()) {
            return Entry{canonical, splitAliases(aliasText, canonical)};
        }
    }
    return Entry{line, {}};
}

QList<Entry> entries(const QStringList& lines) {
    Merger merger;
    for (const QString& line : lines) {
        if (auto entry = parseLine(line)) {
            merger.add(std::move(*entry));
        }
    }
    return merger.take();
}

QString entryLine(const Entry& entry) {
    // A line that begins like a comment or a bullet ("#foo", "- x", or "•"
    // before " <= ") would lose its start on reading: a bullet in front,
    // which the reader takes off once, keeps it.
    const auto guarded = [](QString line) {
        if (line.startsWith(QLatin1Char('#')) || startsWithBullet(line)) {
            line.prepend(QStringLiteral("- "));
        }
        return line;
    };
    if (!entry.aliases.isEmpty()) {
        return guarded(entry.canonical + QStringLiteral(" <= ") +
                       entry.aliases.join(QStringLiteral(", ")));
    }
    // A term that alone would read as a mapping ("a=b", "x -> y") or as
    // several plain terms ("GPT, LLM") is written with an empty alias list,
    // which the reader takes as one term without aliases. A parsed canonical
    // never holds "<=", so the operator added here is the one that splits.
    const QString alone = guarded(entry.canonical);
    return readsBackAsPlainTerm(alone, entry.canonical)
               ? alone
               : guarded(entry.canonical + QStringLiteral(" <="));
}

QStringList serializedLines(const QList<Entry>& list) {
    QStringList lines;
    lines.reserve(list.size());
    for (const Entry& entry : list) {
        lines.append(entryLine(entry));
    }
    return lines;
}

QString hintLabel(const Entry& entry) {
    if (entry.aliases.isEmpty()) {
        return entry.canonical;
    }
    return entry.canonical + QStringLiteral("（常见误识/同音：") +
           entry.aliases.join(QStringLiteral(" / ")) + QStringLiteral("）");
}

QStringList normalizedLines(const QString& text) {
    // Every newline character ends a line: LF, VT, FF, CR, NEL and the
    // Unicode line and paragraph separators.
    static const QRegularExpression lineBreak(
        QStringLiteral(R"([\n\x{0B}\x{0C}\r\x{85}\x{2028}\x{2029}])"));
    // Each kept line goes to the merger as its entry: the written form of an
    // entry parses back to the same entry, so writing and parsing it again
    // before merging would change nothing.
    Merger merger;
    for (const QString& raw : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (!containsAnyOperator(line)) {
            for (const QString& piece : splitAt(line, isPlainTermSeparator)) {
                const QString term = piece.trimmed();
                if (!term.isEmpty() && !term.startsWith(QLatin1Char('#'))) {
                    if (auto entry = parseLine(term)) {
                        merger.add(std::move(*entry));
                    }
                }
            }
            continue;
        }
        if (auto entry = parseLine(line)) {
            merger.add(std::move(*entry));
        }
    }
    return serializedLines(merger.take());
}

bool containsTerm(const QString& line, const QStringList& lines) {
    const auto entry = parseLine(line);
    const QString key = (entry ? entry->canonical : line).trimmed().toLower();
    if (key.isEmpty()) {
        return false;
    }
    return std::ranges::any_of(entries(lines),
                               [&](const Entry& e) { return e.canonical.toLower() == key; });
}

QString applyCorrections(const QString& text, const QStringList& lines) {
    return Corrector(entries(lines)).apply(text);
}

Corrector::Corrector(const QList<Entry>& list) {
    struct Pair {
        const QString* alias;
        const QString* canonical;
        qsizetype length;
    };
    std::vector<Pair> pairs;
    for (const Entry& entry : list) {
        for (const QString& alias : entry.aliases) {
            if (!alias.isEmpty()) {
                pairs.push_back({&alias, &entry.canonical, TextGraphemes::count(alias)});
            }
        }
    }
    std::ranges::stable_sort(pairs, std::ranges::greater{}, &Pair::length);

    QList<LiteralAlternation::Alternative> alternatives;
    alternatives.reserve(qsizetype(pairs.size()));
    replacements_.reserve(pairs.size());
    for (const Pair& pair : pairs) {
        // An ASCII alias is a word of its own: no ASCII letter or digit may
        // touch it, while "_", punctuation and any other script may.
        const bool guarded = isAscii(*pair.alias);
        alternatives.append({*pair.alias, guarded, guarded});
        replacements_.push_back({*pair.canonical, TextGraphemes::isWellFormed(*pair.canonical)});
    }
    aliases_ = LiteralAlternation(
        alternatives, {.ignoreCase = true, .guard = LiteralAlternation::Guard::AsciiLetterOrDigit});
}

QString Corrector::apply(const QString& text) const {
    // Nothing matches in a text that is not valid UTF-16 (as the regular
    // expression engine refuses to look into one).
    if (isEmpty() || !TextGraphemes::isWellFormed(text)) {
        return text;
    }
    QString result = text;
    qsizetype next = 0;
    while (const std::optional<qsizetype> found = aliases_.firstOccurring(result, next)) {
        const Replacement& replacement = replacements_[std::size_t(*found)];
        QString replaced;
        qsizetype copiedUpTo = 0;
        for (const LiteralAlternation::Hit& hit : aliases_.findAllOf(result, *found)) {
            replaced += QStringView(result).sliced(copiedUpTo, hit.start - copiedUpTo);
            replaced += replacement.canonical;
            copiedUpTo = hit.start + hit.length;
        }
        replaced += QStringView(result).sliced(copiedUpTo);
        result = std::move(replaced);
        if (!replacement.canonicalIsValid) {
            break;
        }
        next = *found + 1;
    }
    return result;
}

QString filePath() {
    return DataFolder::filePath(QStringLiteral("terms.txt"));
}

UserTextFile::Loaded<QStringList> read() {
    const auto text = UserTextFile::read(filePath(), maxFileBytes);
    return {.status = text.status,
            .value = text.wasRead() ? normalizedLines(text.value) : QStringList(),
            .refusal = text.refusal};
}

QStringList load() {
    return read().value;
}

std::expected<void, UserTextFile::Refusal> save(const QStringList& lines) {
    QString body;
    for (const QString& line : serializedLines(entries(lines))) {
        body += line + QLatin1Char('\n');
    }
    return UserTextFile::save(filePath(), maxFileBytes, header, body);
}

void ensureFile() {
    UserTextFile::ensure(filePath(), maxFileBytes, header);
}

} // namespace UserTerms
