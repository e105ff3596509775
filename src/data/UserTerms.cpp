#include "data/UserTerms.h"

#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/TextGraphemes.h"

#include <QFile>
#include <QRegularExpression>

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

bool equalIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool containsIgnoringCase(const QStringList& list, const QString& value) {
    return std::ranges::any_of(list, [&](const QString& s) { return equalIgnoringCase(s, value); });
}

QStringList splitAliases(const QString& aliasText, const QString& canonical) {
    QStringList aliases;
    for (const QString& raw : splitAt(aliasText, isAliasSeparator)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty() || equalIgnoringCase(piece, canonical) ||
            containsIgnoringCase(aliases, piece)) {
            continue;
        }
        aliases.append(piece);
    }
    return aliases;
}

bool containsAnyOperator(const QString& line) {
    return line.contains(QLatin1Char('=')) ||
           std::ranges::any_of(operators,
                               [&](const Operator& op) { return line.contains(op.text); });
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
    for (const char16_t* bullet : {u"- ", u"* ", u"\u2022 "}) {
        if (line.startsWith(QStringView(bullet))) {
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
    QList<Entry> result;
    QHash<QString, qsizetype> indexByKey;
    for (const QString& line : lines) {
        const auto entry = parseLine(line);
        if (!entry) {
            continue;
        }
        const QString key = entry->canonical.toLower();
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, result.size());
            result.append(*entry);
            continue;
        }
        Entry& first = result[*found];
        for (const QString& alias : entry->aliases) {
            if (!equalIgnoringCase(alias, first.canonical) &&
                !containsIgnoringCase(first.aliases, alias)) {
                first.aliases.append(alias);
            }
        }
    }
    return result;
}

QString entryLine(const Entry& entry) {
    if (entry.aliases.isEmpty()) {
        return entry.canonical;
    }
    return entry.canonical + QStringLiteral(" <= ") + entry.aliases.join(QStringLiteral(", "));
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
    QStringList kept;
    for (const QString& raw : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (!containsAnyOperator(line)) {
            for (const QString& piece : splitAt(line, isPlainTermSeparator)) {
                const QString term = piece.trimmed();
                if (!term.isEmpty() && !term.startsWith(QLatin1Char('#'))) {
                    kept.append(term);
                }
            }
            continue;
        }
        if (const auto entry = parseLine(line)) {
            kept.append(entryLine(*entry));
        }
    }
    return serializedLines(entries(kept));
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
    struct Pair {
        QString alias;
        QString canonical;
        qsizetype length;
    };
    QList<Pair> pairs;
    for (const Entry& entry : entries(lines)) {
        for (const QString& alias : entry.aliases) {
            if (!alias.isEmpty()) {
                pairs.append({alias, entry.canonical, TextGraphemes::count(alias)});
            }
        }
    }
    if (pairs.isEmpty()) {
        return text;
    }
    std::ranges::stable_sort(pairs, std::ranges::greater{}, &Pair::length);

    QString result = text;
    for (const Pair& pair : pairs) {
        QString pattern = QRegularExpression::escape(pair.alias);
        if (isAscii(pair.alias)) {
            // The guards stay case-sensitive: ignoring case, [A-Za-z] would
            // also take the Kelvin sign and the long s, which are not ASCII.
            pattern = QStringLiteral("(?-i:(?<![A-Za-z0-9]))") + pattern +
                      QStringLiteral("(?-i:(?![A-Za-z0-9]))");
        }
        const QRegularExpression regex(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!regex.isValid()) {
            continue;
        }
        // Built piece by piece so the canonical goes in literally: a "$1" or
        // "\1" in it is text, not a back-reference.
        QRegularExpressionMatchIterator it = regex.globalMatch(result);
        if (!it.hasNext()) {
            continue;
        }
        QString replaced;
        qsizetype copiedUpTo = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            replaced += QStringView(result).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
            replaced += pair.canonical;
            copiedUpTo = match.capturedEnd();
        }
        replaced += QStringView(result).mid(copiedUpTo);
        result = std::move(replaced);
    }
    return result;
}

QString filePath() {
    return DataFolder::filePath(QStringLiteral("terms.txt"));
}

QStringList load() {
    const auto text = AtomicFile::readUtf8(filePath());
    return text ? normalizedLines(*text) : QStringList();
}

bool save(const QStringList& lines) {
    DataFolder::ensureExists();
    QString content = header;
    for (const QString& line : serializedLines(entries(lines))) {
        content += line + QLatin1Char('\n');
    }
    return !AtomicFile::write(filePath(), content.toUtf8());
}

void ensureFile() {
    if (!QFile::exists(filePath())) {
        save({});
    }
}

} // namespace UserTerms
