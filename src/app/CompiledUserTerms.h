#pragma once

#include "app/TranscriptTypes.h"
#include "data/LiteralAlternation.h"
#include "data/UserTerms.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The user's term list in the form every new line and every correction
// request reads it: the replacements, what a mention of a term is looked for
// by, the canonicals the recogniser takes as hotwords and the lines of the
// glossary. Parsed and compiled once for each change of the list, not on
// every use; a list of tens of thousands of aliases then costs a line about
// what ten aliases cost. Immutable once built: a worker may build it and any
// thread may read it.
class CompiledUserTerms {
public:
    // A stop asked for while it is built leaves it incomplete, for nobody
    // to read.
    explicit CompiledUserTerms(QStringList lines = {}, std::stop_token stop = {});

    // The lines it was made from, as given.
    const QStringList& lines() const { return lines_; }
    const QList<UserTerms::Entry>& entries() const { return entries_; }
    // The canonical of every entry, in list order.
    const QStringList& canonicals() const { return canonicals_; }

    // UserTerms::applyCorrections() with this list.
    QString applyCorrections(const QString& text) const { return corrector_.apply(text); }

    // Whether the line seems to name a term of the list: an uncertain word
    // near-misses a term, alias or one of their words; an alias stands in
    // the text; or an ASCII word of four characters or more near-misses a
    // term (or one of its words) that the text does not spell right already.
    // Near-missing: both lower-cased, the shorter of at least 4 characters,
    // at most 2 characters longer or shorter and at most 2 edits apart.
    bool isMentionedIn(const TranscriptLine& line) const;

    // The list's part of a glossary: its lines that are not blank, trimmed,
    // in order, with the key that keeps one term once (the canonical in
    // lower case, or the whole line in lower case when it gives no entry);
    // up to the line that brings the number of keys to glossaryKeys, since
    // a glossary takes no more.
    static constexpr qsizetype glossaryKeys = 120;

    // The list as a request about `text` needs it: the whole list while it
    // has at most `limit` entries; else, in list order and at most `limit`,
    // the entries the text seems to name (an alias stands in it, or one of
    // its ASCII words near-misses the term or one of the term's words), each
    // as its term-list line. A list of a million lines then costs a request
    // a few lines, not megabytes.
    QStringList linesFor(const QString& text, qsizetype limit) const;
    struct GlossaryLine {
        QString text;
        QString key;
    };
    const std::vector<GlossaryLine>& glossaryLines() const { return glossary_; }

private:
    // A text lower-cased, as near-miss tests compare it: its characters
    // (composed, NFC) as numbers, a character of several code points by a
    // number of its own, and its length before composing.
    struct Form {
        std::u32string characters;
        qsizetype length = 0;
        // One bit per character (by its number modulo 64): two forms with
        // more than two characters that the other lacks are not 2 edits apart.
        quint64 signature = 0;
    };
    // A target's characters are a slice of characters_.
    struct Target {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        quint64 signature = 0;
    };

    // `learn` numbers the clusters it has not seen (while building); a
    // query leaves it out, and its unknown clusters match nothing.
    Form formOf(const QString& lowered, QHash<QString, char32_t>* learn) const;
    Form queryOf(const QString& word) const;
    struct Builder;
    // Calls `found` with each target index that near-misses the word,
    // until it returns true.
    template <typename Found> bool forEachNearMiss(const Form& word, Found found) const;

    QStringList lines_;
    QList<UserTerms::Entry> entries_;
    QStringList canonicals_;
    UserTerms::Corrector corrector_;
    std::vector<GlossaryLine> glossary_;

    // Every canonical, alias and space-separated word of one of at least
    // four characters, lower-cased and once each, numbered by length.
    std::vector<Target> targets_;
    std::vector<char32_t> characters_;
    std::vector<std::vector<std::uint32_t>> targetsByLength_;
    // The entries whose canonical is a target or has it as a word: target
    // t's are [ownerStart_[t], ownerStart_[t + 1]) of owners_.
    std::vector<std::uint32_t> ownerStart_;
    std::vector<std::uint32_t> owners_;
    // Characters of several code points, numbered from 0x110000 on.
    QHash<QString, char32_t> clusters_;
    // The aliases in lower case, found as plain substrings of the
    // lower-cased text; one with half a surrogate pair (never read from a
    // file) is looked for unit by unit.
    LiteralAlternation loweredAliases_;
    // The entry each of loweredAliases_'s alternatives belongs to.
    std::vector<std::uint32_t> aliasOwners_;
    std::vector<QString> brokenLoweredAliases_;
};
