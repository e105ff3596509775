/*
 * Prepares a user's list of terms for quick lookup, then tells whether a transcript line may hold
 * a misheard term and which entries bear on a text. The constructor lower-cases names and aliases,
 * turns them into character forms and files these as targets by length; queries go through the
 * same formOf(), so both sides compare alike. A lookup narrows the targets by length, then
 * signature, then edit distance, and ownerStart_ with owners_ leads from a target to its entries.
 * Aliases are also searched as literal text. A construction stopped early leaves the tables
 * unfinished, and such an object must not be queried.
 */
#include "app/CompiledUserTerms.h"

#include "data/TextGraphemes.h"
#include "llm/TextUnits.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <set>

namespace {

// Shorter forms never near-miss; the edit and length limits of a near-miss.
constexpr qsizetype shortestNearMiss = 4;
// One limit serves three tests: the band of lengths searched, the signature bits that may differ
// each way, and the edit distance. The first two rely on being no stricter than the last.
constexpr qsizetype mostEdits = 2;

// A character no form holds: a query's cluster that no form has.
constexpr char32_t unknownCharacter = 0xFFFFFFFF;

// Runs of ASCII letters and digits. Anything else ends a run, also an ASCII
// letter that carries a combining mark (it is one character with the mark).
QStringList asciiWords(const QString& text) {
    // "GPT-4o模型" gives "GPT" and "4o": the hyphen and the ideographs end a run and are dropped.
    QStringList words;
    QString current;
    for (const QString& character : TextUnits::graphemes(text)) {
        const QChar c = character.at(0);
        if (character.size() == 1 && c.unicode() < 128 && c.isLetterOrNumber()) {
            current += c;
            continue;
        }
        if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty()) {
        words.append(current);
    }
    return words;
}

// A 64-bit set of the characters present: the top six bits of the product pick a bit from 0 to 63.
// Two characters may share a bit, which can hide a difference but not invent one, so comparing
// signatures does not reject a true near-miss.
quint64 signatureOf(const std::u32string& characters) {
    quint64 signature = 0;
    for (const char32_t c : characters) {
        signature |= quint64(1) << ((quint64(c) * 0x9E3779B97F4A7C15ULL) >> 58);
    }
    return signature;
}

// Levenshtein distance of at most two, by rows of the usual table that stop
// once every cell of a row is above the limit.
bool withinEdits(std::u32string_view a, std::u32string_view b) {
    // One edit changes the length by at most one, so a gap above two settles it.
    if (qsizetype(a.size()) - qsizetype(b.size()) > mostEdits ||
        qsizetype(b.size()) - qsizetype(a.size()) > mostEdits) {
        return false;
    }
    // Terms are short: the rows fit on the stack.
    constexpr std::size_t onStack = 64;
    std::array<qsizetype, 2 * onStack> stack;
    std::vector<qsizetype> heap;
    qsizetype* rows = stack.data();
    // Two rows of b.size() + 1 cells are needed: 63 characters take 2 * 64 and still fit, 64 go to
    // the heap.
    if (b.size() + 1 > onStack) {
        heap.resize(2 * (b.size() + 1));
        rows = heap.data();
    }
    qsizetype* previous = rows;
    qsizetype* current = rows + b.size() + 1;
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = qsizetype(j);
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = qsizetype(i);
        qsizetype rowMinimum = current[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            rowMinimum = std::min(rowMinimum, current[j]);
        }
        // Cells of later rows are reached from this row at no lower cost, so none can come back
        // under the limit.
        if (rowMinimum > mostEdits) {
            return false;
        }
        std::swap(previous, current);
    }
    // The last swap left the finished row in `previous`. With an empty `a` it is still the first
    // row, whose last cell is the length of `b`.
    return previous[b.size()] <= mostEdits;
}

} // namespace

// What is needed only while the targets are gathered.
struct CompiledUserTerms::Builder {
    CompiledUserTerms& terms;
    QHash<QString, qsizetype> indexOf{}; // lower-cased text -> target, -1 when too short
    std::vector<std::pair<std::uint32_t, std::uint32_t>> owned{}; // (target, entry)

    // Returns the target for a text, creating it at first sight. Texts that differ only in case
    // share one target, which may then have several owners. A text that is too short is remembered
    // as -1, so its form is not built again.
    qsizetype add(const QString& text) {
        const QString lowered = text.toLower();
        if (const auto known = indexOf.constFind(lowered); known != indexOf.cend()) {
            return *known;
        }
        const Form form = terms.formOf(lowered, &terms.clusters_);
        if (form.length < shortestNearMiss) {
            indexOf.insert(lowered, -1);
            return -1;
        }
        const qsizetype index = qsizetype(terms.targets_.size());
        // The offset is taken before the characters are appended. Targets keep offsets and not
        // pointers because characters_ may move as it grows.
        terms.targets_.push_back({std::uint32_t(terms.characters_.size()),
                                  std::uint32_t(form.characters.size()), form.signature});
        terms.characters_.insert(terms.characters_.end(), form.characters.begin(),
                                 form.characters.end());
        if (terms.targetsByLength_.size() <= std::size_t(form.length)) {
            terms.targetsByLength_.resize(std::size_t(form.length) + 1);
        }
        terms.targetsByLength_[std::size_t(form.length)].push_back(std::uint32_t(index));
        indexOf.insert(lowered, index);
        return index;
    }

    // The form and each space-separated word of it; `owner` is the entry
    // whose canonical it is (-1 for an alias).
    void addWithWords(const QString& form, qsizetype owner) {
        // An alias adds no owner. isMentionedIn() accepts such a target for an uncertain word, but
        // a word from the line's text counts there only through an owner.
        const auto own = [&](qsizetype target) {
            if (owner >= 0 && target >= 0) {
                owned.emplace_back(std::uint32_t(target), std::uint32_t(owner));
            }
        };
        own(add(form));
        if (form.contains(QLatin1Char(' '))) {
            for (const QString& word : form.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                own(add(word));
            }
        }
    }

    // Flattens the pairs into one array with a start index per target. For three targets and the
    // pairs (0,0), (0,4), (2,1), owners_ is 0, 4, 1; the counts 0, 2, 0, 1 sum up to the starts 0,
    // 2, 2, 3, so target 1 has the empty range 2 to 2. Sorting comes first because owners_ must
    // follow target order, and a canonical that repeats a word would otherwise be listed twice.
    void finish() {
        std::sort(owned.begin(), owned.end());
        owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
        terms.ownerStart_.assign(terms.targets_.size() + 1, 0);
        for (const auto& [target, entry] : owned) {
            ++terms.ownerStart_[target + 1];
            terms.owners_.push_back(entry);
        }
        for (std::size_t t = 0; t < terms.targets_.size(); ++t) {
            terms.ownerStart_[t + 1] += terms.ownerStart_[t];
        }
    }
};

// entries_ is built from lines_, so lines_ has to be declared before it: members are initialised
// in order of declaration.
CompiledUserTerms::CompiledUserTerms(QStringList lines, std::stop_token stop)
    : lines_(std::move(lines)), entries_(UserTerms::entries(lines_)) {
    // Checked between the steps and every thousand entries: a list of
    // several megabytes takes seconds, and nobody reads a list given up.
    const auto givenUp = [&stop](qsizetype done) {
        return done % 1024 == 0 && stop.stop_requested();
    };
    if (givenUp(0)) {
        return;
    }
    corrector_ = UserTerms::Corrector(entries_);

    QSet<QString> keys;
    for (const QString& line : lines_) {
        // The limit counts distinct keys, not lines: two lines with the same canonical both enter
        // the glossary but use up one key.
        if (keys.size() >= glossaryKeys) {
            break;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        const std::optional<UserTerms::Entry> entry = UserTerms::parseLine(trimmed);
        const QString key = (entry ? entry->canonical : trimmed).toLower();
        keys.insert(key);
        glossary_.push_back({trimmed, key});
    }

    Builder builder{*this};
    QList<LiteralAlternation::Alternative> aliases;
    canonicals_.reserve(entries_.size());
    builder.indexOf.reserve(entries_.size() * 4);
    for (qsizetype e = 0; e < entries_.size(); ++e) {
        if (givenUp(e)) {
            return;
        }
        const UserTerms::Entry& entry = entries_.at(e);
        canonicals_.append(entry.canonical);
        builder.addWithWords(entry.canonical, e);
        for (const QString& alias : entry.aliases) {
            if (TextGraphemes::isWellFormed(alias)) {
                aliases.append({alias.toLower()});
                // Kept in step with `aliases`: linesFor() uses a hit's alternative number as the
                // index here, so an alias added to one list must be added to the other.
                aliasOwners_.push_back(std::uint32_t(e));
            } else {
                brokenLoweredAliases_.push_back(alias.toLower());
            }
            builder.addWithWords(alias, -1);
        }
    }
    builder.finish();
    // Case can be left alone because the aliases are lower-cased here and the searched text is
    // lower-cased by the callers.
    loweredAliases_ = LiteralAlternation(aliases, {.ignoreCase = false});
}

// Expects text already in lower case. With `learn`, a cluster of several code points met for the
// first time gets a number of its own; without it, nothing is changed and such a cluster becomes
// unknownCharacter.
CompiledUserTerms::Form CompiledUserTerms::formOf(const QString& lowered,
                                                  QHash<QString, char32_t>* learn) const {
    Form form;
    // Printable ASCII and the unified ideographs are their own composed form
    // and one character per unit: most terms are only these.
    const bool plain = std::all_of(lowered.cbegin(), lowered.cend(), [](QChar c) {
        return (c.unicode() >= 0x20 && c.unicode() <= 0x7e) ||
               (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff);
    });
    if (plain) {
        form.length = lowered.size();
        form.characters.assign(lowered.utf16(), lowered.utf16() + lowered.size());
        form.signature = signatureOf(form.characters);
        return form;
    }
    form.length = TextGraphemes::count(lowered);
    // Composing first makes an "e" followed by a combining acute the same single character as a
    // ready-made "é".
    for (const QString& character :
         TextUnits::graphemes(lowered.normalized(QString::NormalizationForm_C))) {
        if (character.size() == 1) {
            form.characters.push_back(character.at(0).unicode());
        } else if (character.size() == 2 && character.at(0).isHighSurrogate() &&
                   character.at(1).isLowSurrogate()) {
            form.characters.push_back(QChar::surrogateToUcs4(character.at(0), character.at(1)));
        } else if (const auto known = clusters_.constFind(character); known != clusters_.cend()) {
            form.characters.push_back(*known);
        } else if (learn) {
            // Numbers start just past the last code point, 0x10FFFF, so they cannot clash with a
            // real character. `learn` has to be clusters_ itself, since that is where the lookup
            // above finds a cluster again.
            const char32_t number = char32_t(0x110000 + learn->size());
            learn->insert(character, number);
            form.characters.push_back(number);
        } else {
            // No target holds this value, so it costs an edit against any of them.
            form.characters.push_back(unknownCharacter);
        }
    }
    form.signature = signatureOf(form.characters);
    return form;
}

CompiledUserTerms::Form CompiledUserTerms::queryOf(const QString& word) const {
    return formOf(word.toLower(), nullptr);
}

// Calls `found` with the index of each target within two edits, an exact match included, until it
// returns true; the result says whether it did.
template <typename Found>
bool CompiledUserTerms::forEachNearMiss(const Form& word, Found found) const {
    if (word.length < shortestNearMiss) {
        return false;
    }
    // A word of 5 characters looks at lengths 4 to 7: 5 - 2 is raised to the shortest form kept.
    // With no targets the upper end is -1 and the loop does not run.
    const qsizetype from = std::max(shortestNearMiss, word.length - mostEdits);
    const qsizetype to = std::min(word.length + mostEdits, qsizetype(targetsByLength_.size()) - 1);
    for (qsizetype length = from; length <= to; ++length) {
        for (const std::uint32_t index : targetsByLength_[std::size_t(length)]) {
            const Target& target = targets_[index];
            // Two edits can leave at most two characters of either side without a partner, so a
            // third unmatched bit rules the pair out before the costlier table is built.
            if (std::popcount(word.signature & ~target.signature) > mostEdits ||
                std::popcount(target.signature & ~word.signature) > mostEdits ||
                !withinEdits(
                    word.characters,
                    std::u32string_view(characters_.data() + target.offset, target.size))) {
                continue;
            }
            if (found(index)) {
                return true;
            }
        }
    }
    return false;
}

bool CompiledUserTerms::isMentionedIn(const TranscriptLine& line) const {
    // For a word the recogniser was unsure of, any near target is enough, even one that came from
    // an alias or is spelled right.
    for (const QString& word : line.uncertainWords) {
        if (forEachNearMiss(queryOf(word), [](std::uint32_t) { return true; })) {
            return true;
        }
    }

    const QString lowered = line.text.toLower();
    if (loweredAliases_.firstOccurring(lowered) ||
        std::any_of(brokenLoweredAliases_.begin(), brokenLoweredAliases_.end(),
                    [&](const QString& alias) { return lowered.contains(alias); })) {
        return true;
    }

    QStringList words = asciiWords(line.text);
    // forEachNearMiss() would refuse these anyway; dropping them here saves building their forms.
    words.removeIf([](const QString& word) { return word.size() < shortestNearMiss; });
    for (const QString& word : words) {
        // With the canonical "Kubernetes", "kubernets" is one edit away and counts unless the line
        // also has the full name. A target that is one word of a longer canonical is judged by the
        // whole canonical.
        const bool found = forEachNearMiss(queryOf(word), [&](std::uint32_t target) {
            // A term the text spells right already needs no correction.
            for (std::uint32_t o = ownerStart_[target]; o < ownerStart_[target + 1]; ++o) {
                if (!lowered.contains(entries_.at(owners_[o]).canonical.toLower())) {
                    return true;
                }
            }
            return false;
        });
        if (found) {
            return true;
        }
    }
    return false;
}

QStringList CompiledUserTerms::linesFor(const QString& text, qsizetype limit) const {
    // A list within the limit is returned as the user wrote it, with no search.
    if (entries_.size() <= limit) {
        return lines_;
    }
    std::set<std::uint32_t> named;
    const QString lowered = text.toLower();
    for (const LiteralAlternation::Hit& hit : loweredAliases_.findAll(lowered)) {
        named.insert(aliasOwners_[std::size_t(hit.alternative)]);
    }
    for (const QString& word : asciiWords(text)) {
        forEachNearMiss(queryOf(word), [&](std::uint32_t target) {
            // Adds all owners of the target and returns false so that the search goes on. Unlike
            // isMentionedIn(), this also takes entries the text already spells right.
            named.insert(owners_.begin() + ownerStart_[target],
                         owners_.begin() + ownerStart_[target + 1]);
            return false;
        });
    }
    QStringList lines;
    // The set runs in entry order, so when the limit cuts the result, the entries that stand
    // earlier in the list are kept.
    for (const std::uint32_t entry : named) {
        if (lines.size() >= limit) {
            break;
        }
        lines.append(UserTerms::entryLine(entries_.at(entry)));
    }
    return lines;
}
