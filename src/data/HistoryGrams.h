#pragma once

struct sqlite3;

// The full-text tokenizer "quillmere_grams" of the history index, for
// queries of one or two characters, which the trigram index cannot answer.
// A session's text gives each distinct character and each distinct pair of
// neighbouring characters once, leaving out those with white space (a
// trimmed query of one or two characters has none); a query is one token as
// it stands. Both are already in lower case, so a query of one or two
// characters occurs in a text exactly when the text gives it as a token.
namespace HistoryGrams {

// Makes the tokenizer known to the connection; every connection that opens
// the index needs it.
bool registerTokenizer(sqlite3* db);

} // namespace HistoryGrams
