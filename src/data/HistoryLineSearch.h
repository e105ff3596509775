#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The text the history search looks through, worked on as UTF-8: the
// history index lowers every line of thousands of sessions, and going
// through QString for each would cost more than reading them.
namespace HistoryLineSearch {

// Appends the UTF-8 of `text` in lower case exactly as QString::toLower()
// gives it (character by character; U+0130 becomes "i" and U+0307). False
// when `text` is not valid UTF-8.
bool appendLowered(std::string_view text, std::string& out);

// The character of well-formed UTF-8 at text[at] and its length in bytes;
// none when the bytes there are not one (overlong, a surrogate, cut short).
std::optional<std::pair<char32_t, std::size_t>> characterAt(std::string_view text, std::size_t at);

void appendUtf8(std::string& out, char32_t c);

// The text of UTF-8 as it stands: QString::fromUtf8() would drop a U+FEFF
// at the start, taking it for a byte order mark.
QString fromUtf8(std::string_view utf8);

} // namespace HistoryLineSearch
