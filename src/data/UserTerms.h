#pragma once

#include "data/LiteralAlternation.h"
#include "data/UserTextFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The user's term list: correct terms and the forms in which speech
// recognition mishears them, kept in "terms.txt" in the data folder. Held in
// memory as lines in the written form; every operation parses them afresh.
namespace UserTerms {

struct Entry {
    QString canonical;
    QStringList aliases{}; // in order of first appearance

    // Lists in the user interface key entries by this; canonicals that differ
    // only in case share one identity.
    QString id() const { return canonical.toLower(); }

    bool operator==(const Entry&) const = default;
};

inline size_t qHash(const Entry& entry, size_t seed = 0) {
    return ::qHashMulti(seed, entry.canonical, entry.aliases.size(), entry.aliases);
}

// One line of the grammar ("LiteLLM <= Light M, Night LM", "Light M -> LiteLLM",
// a plain term, ...); none for blank lines, comments and lines without a
// usable canonical.
std::optional<Entry> parseLine(const QString& line);

// Parses the lines and merges entries whose canonicals are equal ignoring
// case into the first, in order of first appearance.
QList<Entry> entries(const QStringList& lines);

// "canonical" or "canonical <= alias, alias".
QString entryLine(const Entry& entry);
QStringList serializedLines(const QList<Entry>& entries);

// "canonical（常见误识/同音：alias / alias）", or the canonical alone.
QString hintLabel(const Entry& entry);

// A block of text (the file, or pasted or imported text) as merged lines in
// the written form.
QStringList normalizedLines(const QString& text);

// Whether the term named by `line` is already a canonical of the list.
bool containsTerm(const QString& line, const QStringList& lines);

// Replaces every alias in `text` by its canonical: longest alias first,
// ignoring case, ASCII aliases only where no ASCII letter or digit touches
// them. The canonical is inserted literally. Parses the lines on every call;
// whoever corrects many texts with one list keeps a Corrector.
QString applyCorrections(const QString& text, const QStringList& lines);

// The replacements of one list, parsed and sorted once: apply() means what
// applyCorrections() with that list means. Immutable once built, so one
// corrector may serve several threads.
//
// The aliases are applied one after the other, longest first (in
// user-perceived characters; equal lengths keep list order), each to the
// text the earlier ones left, so a canonical put in by a longer alias can
// itself hold a shorter one. All aliases sit in one trie, which tells in a
// walk over the text which alias, from a given one on, is the next to occur
// at all: only those are applied, so a line costs about the same against
// fifty thousand aliases as against ten.
class Corrector {
public:
    Corrector() = default;
    explicit Corrector(const QList<Entry>& entries);

    bool isEmpty() const { return replacements_.empty(); }
    QString apply(const QString& text) const;

private:
    struct Replacement {
        QString canonical;
        // A canonical that is not valid UTF-16 leaves a text that no alias
        // can match any more.
        bool canonicalIsValid = true;
    };
    std::vector<Replacement> replacements_; // in the order they are applied
    LiteralAlternation aliases_;            // the aliases in that order
};

// The file. read() tells a missing file, the lines read, and a file it
// refused (not a regular file, larger than maxFileBytes, not UTF-8) apart;
// load() is its lines, empty unless the file was read. save() merges the
// lines and writes the file atomically, but never over a file that read()
// refuses: that may be the user's list in another encoding. A failed write
// leaves the old file whole.
inline constexpr qint64 maxFileBytes = 16LL * 1024 * 1024;
QString filePath();
UserTextFile::Loaded<QStringList> read();
QStringList load();
std::expected<void, UserTextFile::Refusal> save(const QStringList& lines);
void ensureFile();

} // namespace UserTerms
