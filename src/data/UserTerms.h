#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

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
// them. The canonical is inserted literally.
QString applyCorrections(const QString& text, const QStringList& lines);

// The file. load() gives an empty list when the file is missing, not a
// regular file, larger than maxFileBytes or not UTF-8; save() merges the
// lines and writes the file atomically, and tells whether the file now holds
// them (a failed write leaves the old file whole).
inline constexpr qint64 maxFileBytes = 16LL * 1024 * 1024;
QString filePath();
QStringList load();
bool save(const QStringList& lines);
void ensureFile();

} // namespace UserTerms
