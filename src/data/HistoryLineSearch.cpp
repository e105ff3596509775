#include "data/HistoryLineSearch.h"

#include "data/SavedSession.h"

#include <QChar>

#include <cstring>

namespace HistoryLineSearch {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Four hex digits at `at`; -1 when they are not.
int hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// The UTF-8 of a JSON string's content with its escapes resolved; false for
// an escape it cannot take.
bool unescape(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out.push_back(raw[i]);
            continue;
        }
        if (++i >= raw.size()) {
            return false;
        }
        switch (raw[i]) {
        case '"':
        case '\\':
        case '/':
            out.push_back(raw[i]);
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            int unit = hex4(raw, i + 1);
            if (unit < 0) {
                return false;
            }
            i += 4;
            char32_t c = char32_t(unit);
            if (QChar::isHighSurrogate(c)) {
                const int low = i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u'
                                    ? hex4(raw, i + 3)
                                    : -1;
                if (low < 0 || !QChar::isLowSurrogate(char32_t(low))) {
                    return false;
                }
                c = QChar::surrogateToUcs4(char16_t(unit), char16_t(low));
                i += 6;
            } else if (QChar::isLowSurrogate(c)) {
                return false;
            }
            appendUtf8(out, c);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// A JSON string that starts at json[open] (a quote): where its content ends
// (at the closing quote) and whether it has escapes. npos when it does not
// end.
struct StringToken {
    std::size_t end = std::string_view::npos;
    bool escaped = false;
};

StringToken stringAt(std::string_view json, std::size_t open) {
    StringToken token;
    std::size_t from = open + 1;
    for (;;) {
        const void* found = std::memchr(json.data() + from, '"', json.size() - from);
        if (!found) {
            return token;
        }
        const std::size_t quote = std::size_t(static_cast<const char*>(found) - json.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > open + 1 && json[quote - backslashes - 1] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            token.end = quote;
            token.escaped = std::memchr(json.data() + open + 1, '\\', quote - open - 1) != nullptr;
            return token;
        }
        from = quote + 1;
    }
}

std::size_t skipSpace(std::string_view json, std::size_t at) {
    while (at < json.size() &&
           (json[at] == ' ' || json[at] == '\n' || json[at] == '\r' || json[at] == '\t')) {
        ++at;
    }
    return at;
}

} // namespace

bool appendLowered(std::string_view text, std::string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(char(lead >= 'A' && lead <= 'Z' ? lead + 32 : lead));
            ++i;
            continue;
        }
        const auto character = characterAt(text, i);
        if (!character) {
            return false;
        }
        const auto [c, length] = *character;
        if (c == 0x130) {
            out.append("i\xcc\x87");
        } else if (const char32_t lower = QChar::toLower(c); lower != c) {
            appendUtf8(out, lower);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return true;
}

Verdict linesContain(std::string_view json, std::string_view needle, int lineCount) {
    return linesContain(json, Needle(needle), lineCount);
}

Verdict linesContain(std::string_view json, const Needle& needle, int lineCount) {
    if (!needle.mayBeInFile(json)) {
        return Verdict::NoMatch;
    }
    int textMembers = 0;
    bool matched = false;
    std::string plain;
    std::string lowered;
    std::size_t at = 0;
    while (at < json.size()) {
        const void* found = std::memchr(json.data() + at, '"', json.size() - at);
        if (!found) {
            break;
        }
        const std::size_t open = std::size_t(static_cast<const char*>(found) - json.data());
        const StringToken key = stringAt(json, open);
        if (key.end == std::string_view::npos) {
            return Verdict::Unsure;
        }
        at = key.end + 1;
        const std::size_t colon = skipSpace(json, at);
        // Only a member's name is followed by a colon.
        if (colon >= json.size() || json[colon] != ':') {
            continue;
        }
        std::string_view name = json.substr(open + 1, key.end - open - 1);
        if (key.escaped) {
            if (!unescape(name, plain)) {
                return Verdict::Unsure;
            }
            name = plain;
        }
        if (name != "text") {
            continue;
        }
        ++textMembers;
        const std::size_t valueOpen = skipSpace(json, colon + 1);
        if (valueOpen >= json.size() || json[valueOpen] != '"') {
            return Verdict::Unsure;
        }
        const StringToken value = stringAt(json, valueOpen);
        if (value.end == std::string_view::npos) {
            return Verdict::Unsure;
        }
        at = value.end + 1;
        if (matched) {
            continue;
        }
        std::string_view text = json.substr(valueOpen + 1, value.end - valueOpen - 1);
        if (value.escaped) {
            if (!unescape(text, plain)) {
                return Verdict::Unsure;
            }
            text = plain;
        }
        if (!needle.mayBeInText(text)) {
            continue;
        }
        lowered.clear();
        if (!appendLowered(text, lowered)) {
            return Verdict::Unsure;
        }
        matched = std::string_view(lowered).find(needle.text()) != std::string_view::npos;
    }
    if (textMembers != lineCount) {
        return Verdict::Unsure;
    }
    return matched ? Verdict::Match : Verdict::NoMatch;
}

bool decodedLinesContain(const QByteArray& json, const QString& query) {
    const auto session = SavedSession::decode(json);
    if (!session) {
        return false;
    }
    for (const SavedSession::Line& line : session->lines) {
        if (line.text.toLower().contains(query)) {
            return true;
        }
    }
    return false;
}

} // namespace HistoryLineSearch
