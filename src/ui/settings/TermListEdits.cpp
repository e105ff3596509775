/*
 * Computes new term drafts from old ones, without any state of its own. The functions that work on
 * lines parse them with UserTerms::entries(), change the entries and write them back through
 * linesOf(), so even an edit that matches nothing returns the draft in its merged, serialised
 * form. commitTermInput() decides between adding a list and replacing one entry, and
 * mergeConcurrentEdits() does a three-way merge keyed by entry id.
 */
#include "ui/settings/TermListEdits.h"

#include <QHash>

#include <algorithm>

namespace TermListEdits {

namespace {

QStringList linesOf(const QList<Entry>& entries) {
    return UserTerms::serializedLines(entries);
}

// Only the texts are lower-cased here: the query "qt" finds "Qt", while the query "Qt" would find
// nothing.
bool anyContains(const QStringList& texts, const QString& query) {
    return std::ranges::any_of(texts, [&](const QString& text) { return text.toLower().contains(query); });
}

QHash<QString, Entry> byID(const QList<Entry>& entries) {
    QHash<QString, Entry> map;
    for (const Entry& entry : entries) {
        // insert() overwrites, so of two entries with one id the last would win; the callers pass
        // lists merged by entries().
        map.insert(entry.id(), entry);
    }
    return map;
}

// My spelling, my aliases, then theirs that I lack.
Entry united(const Entry& mine, const Entry& theirs) {
    // Both arguments must have the same id, so that entries() folds the two lines into one, the
    // first line giving the spelling. Mine "Qt <= cute" and theirs "QT <= cutie" give Qt with the
    // aliases cute and cutie.
    return UserTerms::entries({UserTerms::entryLine(mine), UserTerms::entryLine(theirs)}).constFirst();
}

} // namespace

QList<Entry> filterTermEntries(const QList<Entry>& entries, const QString& query) {
    if (query.isEmpty()) {
        return entries;
    }
    QList<Entry> visible;
    for (const Entry& entry : entries) {
        if (entry.canonical.toLower().contains(query) || anyContains(entry.aliases, query)) {
            visible.append(entry);
        }
    }
    return visible;
}

QList<Entry> removeTermEntry(const QList<Entry>& entries, const QString& term) {
    const QString key = term.toLower();
    QList<Entry> kept;
    for (const Entry& entry : entries) {
        if (entry.id() != key) {
            kept.append(entry);
        }
    }
    return kept;
}

QList<Entry> excludeTermEntries(const QList<Entry>& entries, const QSet<QString>& keys) {
    QList<Entry> kept;
    for (const Entry& entry : entries) {
        if (!keys.contains(entry.id())) {
            kept.append(entry);
        }
    }
    return kept;
}

std::optional<qsizetype> indexOfTermEntry(const QList<Entry>& entries, const QString& term) {
    const QString key = term.toLower();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].id() == key) {
            return i;
        }
    }
    return std::nullopt;
}

QStringList appendingLines(const QStringList& draft, const QStringList& added) {
    // The draft is merged by itself first, then the added lines are folded in. A draft "Qt <=
    // cute" with "qt <= cutie" and "GLib" added gives Qt with both aliases, then GLib.
    return linesOf(UserTerms::entries(linesOf(UserTerms::entries(draft)) + added));
}

QStringList removingTerm(const QStringList& draft, const QString& term) {
    return linesOf(removeTermEntry(UserTerms::entries(draft), term));
}

InputCommit commitTermInput(const QStringList& draft, const QString& termInput, const QString& aliasInput) {
    const QString term = termInput.trimmed();
    const QString alias = aliasInput.trimmed();
    if (term.isEmpty()) {
        return {};
    }
    // The term was trimmed above, so a line feed counts only between lines: "Qt" followed by a
    // newline, with an alias given, still makes a single entry.
    const bool listMode = alias.isEmpty() || term.contains(QLatin1Char('\n')) ||
                          term.contains(QStringLiteral("<=")) || term.contains(QStringLiteral("->"));
    if (listMode) {
        const QStringList lines = UserTerms::normalizedLines(term);
        // Nothing usable was typed, so the draft and the inputs both stay as they are.
        if (lines.isEmpty()) {
            return {};
        }
        return {.terms = appendingLines(draft, lines), .clearInputs = true};
    }

    // Built as a written line so that the alias input follows the parser's own rules, as a line of
    // a list would.
    const auto entry = UserTerms::parseLine(term + QStringLiteral(" <= ") + alias);
    if (!entry) {
        return {.terms = std::nullopt, .clearInputs = true};
    }
    QList<Entry> entries = UserTerms::entries(draft);
    // Looked up by the parsed canonical, not the raw input. Assigning in place drops the old
    // aliases, which appendingLines() would have kept.
    if (const auto at = indexOfTermEntry(entries, entry->canonical)) {
        entries[*at] = *entry;
        return {.terms = linesOf(entries), .clearInputs = true};
    }
    entries.append(*entry);
    return {.terms = linesOf(entries), .clearInputs = true};
}

// Example: base holds A and B, mine drops B and adds C, theirs edits A and adds D. The first loop
// takes their A and my C; the second skips A, leaves out B because they did not change it, and
// appends D. An entry both sides removed is met by neither loop.
QStringList mergeConcurrentEdits(const QStringList& base, const QStringList& mine, const QStringList& theirs) {
    const QHash<QString, Entry> baseByID = byID(UserTerms::entries(base));
    const QList<Entry> mineEntries = UserTerms::entries(mine);
    const QList<Entry> theirEntries = UserTerms::entries(theirs);
    const QHash<QString, Entry> mineByID = byID(mineEntries);
    const QHash<QString, Entry> theirsByID = byID(theirEntries);

    QList<Entry> merged;
    for (const Entry& my : mineEntries) {
        const auto was = baseByID.constFind(my.id());
        const auto their = theirsByID.constFind(my.id());
        if (was == baseByID.constEnd()) {
            // Added by me, perhaps by them too.
            merged.append(their == theirsByID.constEnd() ? my : united(my, *their));
            continue;
        }
        const bool iChanged = my != *was;
        if (their == theirsByID.constEnd()) {
            // They removed it: gone, unless I edited it meanwhile.
            if (iChanged) {
                merged.append(my);
            }
            continue;
        }
        const bool theyChanged = *their != *was;
        if (iChanged && theyChanged) {
            merged.append(united(my, *their));
        } else {
            // If neither side changed the entry, both equal the base and either would do.
            merged.append(iChanged ? my : *their);
        }
    }
    for (const Entry& their : theirEntries) {
        if (mineByID.contains(their.id())) {
            continue;
        }
        const auto was = baseByID.constFind(their.id());
        // Added by them; or removed by me, which stands unless they edited it.
        if (was == baseByID.constEnd() || their != *was) {
            merged.append(their);
        }
    }
    return linesOf(merged);
}

QString exportText(const QStringList& draft) {
    QString text = QStringLiteral("# Quillmere 自定义专业术语与同音纠错词库\n"
                                  "# 一行一条；支持「标准词 <= 误识词1, 误识词2」语法\n");
    for (const QString& line : linesOf(UserTerms::entries(draft))) {
        // The draft is merged before writing, so repeated terms come out as one line; an empty
        // draft leaves just the two comment lines.
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString exportFileName() {
    return QStringLiteral("Quillmere-术语词库.txt");
}

} // namespace TermListEdits
