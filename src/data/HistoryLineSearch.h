#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Searching the lines of a saved session in the bytes of its history file,
// without decoding the file: the history browser's search over every line
// of every session reads tens of megabytes per query, and only the text of
// the lines matters. A line matches when its text in lower case holds the
// query (which is already in lower case), as a plain substring.
namespace HistoryLineSearch {

// Appends the UTF-8 of `text` in lower case exactly as QString::toLower()
// gives it (character by character; U+0130 becomes "i" and U+0307). False
// when `text` is not valid UTF-8.
bool appendLowered(std::string_view text, std::string& out);

// The character of well-formed UTF-8 at text[at] and its length in bytes;
// none when the bytes there are not one (overlong, a surrogate, cut short).
std::optional<std::pair<char32_t, std::size_t>> characterAt(std::string_view text, std::size_t at);

// The UTF-8 of a query already in lower case, and what a text's own bytes
// must hold for the text in lower case to hold it: the longest run of the
// query's characters that nothing else lowers to (ASCII letters aside, which
// are compared without case). Most texts are ruled out by a byte search for
// that run, without being lowered. Shared by threads; it never changes.
class Needle {
public:
    explicit Needle(std::string_view lowered);

    std::string_view text() const { return text_; }
    // False only when no string of the JSON document `json` can hold the
    // query in lower case, whatever else the document holds.
    bool mayBeInFile(std::string_view json) const;
    // False only when `text` (a string's content, escapes resolved) cannot
    // hold the query in lower case.
    bool mayBeInText(std::string_view text) const;

private:
    bool holdsAnchor(std::string_view bytes) const;

    std::string text_;
    std::string anchor_; // empty: every text may hold the query
    std::size_t probe_ = 0;
    bool foldAscii_ = false;
};

enum class Verdict { Match, NoMatch, Unsure };

// Whether the text of a line in the history file `json` holds `needle`, the
// UTF-8 of a query already in lower case. Only the file's strings are read:
// the answer is exact when the file holds exactly `lineCount` members named
// "text", each a string, as a file that decodes with that many lines does
// when no other member is so named. Unsure otherwise, and for a line it
// cannot take (an escaped lone surrogate, bytes that are not UTF-8) unless
// its bytes already rule the query out. NoMatch also for any file in which
// no string could hold the query.
Verdict linesContain(std::string_view json, const Needle& needle, int lineCount);
Verdict linesContain(std::string_view json, std::string_view needle, int lineCount);

// The same by decoding the whole file, for what the quick way is unsure of;
// false for a file that does not decode.
bool decodedLinesContain(const QByteArray& json, const QString& query);

} // namespace HistoryLineSearch
