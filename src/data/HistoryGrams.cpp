/*
 * Splits text into tokens of one and two characters for SQLite's FTS5. registerTokenizer() gets
 * the FTS5 interface from the connection and gives it three callbacks, of which tokenize() does
 * the work: a query passes through whole, and other text goes to tokenizeDocument(). There each
 * gram is packed into one integer, so that sorting and dropping duplicates stay cheap, and becomes
 * UTF-8 again only when handed out.
 */
#include "data/HistoryGrams.h"

#include "data/HistoryLineSearch.h"

#include <QChar>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace HistoryGrams {

namespace {

using EmitToken = int (*)(void*, int, const char*, int, int, int);

// A character in the low 21 bits, the one before it above them; a lone
// character has 0x1fffff there, which no character is.
constexpr int shift = 21;
// It doubles as the mask for the low 21 bits; the highest code point, 0x10ffff, lies below it.
constexpr quint64 alone = 0x1fffff;

int tokenizeDocument(void* context, std::string_view text, EmitToken giveToken) {
    std::vector<quint64> grams;
    grams.reserve(text.size() / 2);
    char32_t before = 0;
    bool hasBefore = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto character = HistoryLineSearch::characterAt(text, at);
        // Text the index made is UTF-8; anything else breaks the pairs.
        if (!character) {
            hasBefore = false;
            // One byte on, so reading picks up again at the next valid character.
            ++at;
            continue;
        }
        const char32_t c = character->first;
        at += character->second;
        if (QChar::isSpace(c)) {
            // "a b" therefore gives "a" and "b", but not "ab".
            hasBefore = false;
            continue;
        }
        // "aba" packs a, b, ab, a, ba; once duplicates go, four tokens are left.
        grams.push_back((alone << shift) | c);
        if (hasBefore) {
            grams.push_back((quint64(before) << shift) | c);
        }
        before = c;
        hasBefore = true;
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    std::string token;
    for (const quint64 gram : grams) {
        token.clear();
        if ((gram >> shift) != alone) {
            HistoryLineSearch::appendUtf8(token, char32_t(gram >> shift));
        }
        HistoryLineSearch::appendUtf8(token, char32_t(gram & alone));
        // Offsets are 0, as a sorted, distinct gram has no single place in the text. A code other
        // than SQLITE_OK ends the work and goes back to FTS5.
        if (const int code = giveToken(context, 0, token.data(), int(token.size()), 0, 0);
            code != SQLITE_OK) {
            return code;
        }
    }
    return SQLITE_OK;
}

int create(void*, const char**, int, Fts5Tokenizer** out) {
    static int instance = 0;
    *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer*) {}

int tokenize(Fts5Tokenizer*, void* context, int flags, const char* text, int size,
             EmitToken giveToken) {
    if (size <= 0) {
        return SQLITE_OK;
    }
    // A query is not split, so one of three or more characters would match nothing here: documents
    // give no token that long.
    if (flags & FTS5_TOKENIZE_QUERY) {
        return giveToken(context, 0, text, size, 0, size);
    }
    return tokenizeDocument(context, std::string_view(text, std::size_t(size)), giveToken);
}

fts5_api* ftsOf(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        // fts5() writes its interface through this pointer, and only when the type name matches
        // exactly. Without FTS5 the statement does not prepare and `api` stays null.
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

} // namespace

bool registerTokenizer(sqlite3* db) {
    fts5_api* api = ftsOf(db);
    if (!api) {
        return false;
    }
    static fts5_tokenizer tokenizer{create, destroy, tokenize};
    return api->xCreateTokenizer(api, "quillmere_grams", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

} // namespace HistoryGrams
