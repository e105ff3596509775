/*
 * Turns the bytes of a saved session into what the history index stores: the list's entry, the
 * lowered text a search looks through and, where that text is not exact enough, its fields one by
 * one. A single streaming pass is tried first; whatever it declines is decoded whole, and only
 * that decoding can report an error. Both ways must build the same text: the lines, then the term
 * names, then the display title, each lowered and ended by a newline. The checksum of a file's
 * bytes and the packing of the fields stand apart from this.
 */
#include "data/HistoryDigest.h"

#include "data/DateText.h"
#include "data/HistoryLineSearch.h"

#include <QDataStream>
#include <QtEndian>
#include <QIODevice>

#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace ondemand = simdjson::ondemand;

namespace {

// Accepts only the plain 8-4-4-4-12 form: 32 hex digits and 4 dashes make 36 characters, the
// dashes at 8, 13, 18 and 23. Other spellings make the stream give up, and decoding the session
// whole decides about them.
bool isUuidText(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

QString qstring(std::string_view utf8) {
    return HistoryLineSearch::fromUtf8(utf8);
}

// Reads a value the digest does not need, whole, so that what is not JSON
// is refused there too: the on-demand parser checks only what it is asked
// for.
bool skip(ondemand::value value) {
    ondemand::json_type type;
    // A simdjson get() returns an error code that is zero on success, so a true condition means
    // failure here and in the functions below.
    if (value.type().get(type)) {
        return false;
    }
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (value.get_object().get(object)) {
            return false;
        }
        for (auto field : object) {
            std::string_view key;
            ondemand::value member;
            // Keys are unescaped and members read to the bottom, so a bad escape or a malformed
            // value deep inside refuses the whole session.
            if (field.unescaped_key().get(key) || field.value().get(member) || !skip(member)) {
                return false;
            }
        }
        return true;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (value.get_array().get(array)) {
            return false;
        }
        for (auto element : array) {
            ondemand::value item;
            if (element.get(item) || !skip(item)) {
                return false;
            }
        }
        return true;
    }
    case ondemand::json_type::string: {
        std::string_view text;
        return !value.get_string().get(text);
    }
    case ondemand::json_type::number: {
        double number;
        return !value.get_double().get(number);
    }
    case ondemand::json_type::boolean: {
        bool flag;
        return !value.get_bool().get(flag);
    }
    case ondemand::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
    }
    }
    return false;
}

bool string(ondemand::value value, std::string_view& out) {
    return !value.get_string().get(out);
}

// Absent, null or a string, as an optional member is read.
bool optionalString(ondemand::value value, std::optional<std::string_view>& out) {
    bool null = false;
    // Asking is_null() does not use up a value that is something else, so the string can still be
    // read from it afterwards.
    if (!value.is_null().get(null) && null) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (!string(value, text)) {
        return false;
    }
    out = text;
    return true;
}

// Without `out` the date is only checked: a line must have a valid one, but the digest does not
// keep it.
bool date(ondemand::value value, QDateTime* out = nullptr) {
    std::string_view text;
    if (!string(value, text)) {
        return false;
    }
    const auto parsed = DateText::parseISO(text);
    if (parsed && out) {
        *out = *parsed;
    }
    return parsed.has_value();
}

// UTF-8 that holds what the digest's text cannot answer exactly.
bool isOddUtf8(std::string_view text) {
    // The length 2 is given because the literal would otherwise end at its NUL. A newline inside a
    // field looks like the end of a field in the joined text: "a\nb" reads there as the two fields
    // "a" and "b". The second search is for U+FFFD in UTF-8.
    return text.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos ||
           text.find("\xEF\xBF\xBD") != std::string_view::npos;
}

// One line: its text lowered onto `text`, and kept in `texts`.
bool line(ondemand::value value, std::string& text, std::vector<std::string_view>& texts) {
    ondemand::object object;
    if (value.get_object().get(object)) {
        return false;
    }
    std::optional<std::string_view> lineText;
    bool dated = false;
    for (auto field : object) {
        std::string_view key;
        ondemand::value member;
        if (field.unescaped_key().get(key) || field.value().get(member)) {
            return false;
        }
        std::optional<std::string_view> optional;
        std::string_view plain;
        // The members may come in any order, and of two with one name the last counts. An empty
        // text is still a text, as `lineText` is tested for presence. The speaker and the original
        // text are only checked for their type.
        const bool ok = key == "text"           ? string(member, plain) && (lineText = plain, true)
                        : key == "date"         ? (dated = date(member))
                        : key == "speaker"      ? optionalString(member, optional)
                        : key == "originalText" ? optionalString(member, optional)
                                                : skip(member);
        if (!ok) {
            return false;
        }
    }
    // Nothing is appended before the whole line has been read, so a repeated "text" member cannot
    // leave its earlier value in the search text.
    if (!lineText || !dated || !HistoryLineSearch::appendLowered(*lineText, text)) {
        return false;
    }
    text.push_back('\n');
    texts.push_back(*lineText);
    return true;
}

bool term(ondemand::value value, std::string_view& name) {
    ondemand::object object;
    if (value.get_object().get(object)) {
        return false;
    }
    bool hasName = false;
    bool hasExpansion = false;
    bool hasExplanation = false;
    for (auto field : object) {
        std::string_view key;
        ondemand::value member;
        std::string_view text;
        if (field.unescaped_key().get(key) || field.value().get(member)) {
            return false;
        }
        // The expansion and the explanation are not searched, yet a term without either is
        // refused, so that the stream never accepts a term lacking a member it requires.
        const bool ok = key == "term"          ? (hasName = string(member, name))
                        : key == "expansion"   ? (hasExpansion = string(member, text))
                        : key == "explanation" ? (hasExplanation = string(member, text))
                                               : skip(member);
        if (!ok) {
            return false;
        }
    }
    return hasName && hasExpansion && hasExplanation;
}

// The digest of a well-formed session by the stream alone; none for
// anything else, which decoding the session whole then judges.
std::optional<HistoryDigest> stream(const QByteArray& bytes) {
    // Qt's reader treats a raw U+FEFF at the start of a string as its own
    // (the program's files escape it); decoding whole answers as it does.
    if (bytes.contains("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    // The parser is kept per thread so that its buffers are reused from one session to the next.
    // The string views collected below point into them and must not outlive this call: the next
    // session parsed on the thread overwrites them.
    thread_local ondemand::parser parser;
    // A padded copy is needed because simdjson reads some bytes past the end of its input.
    const simdjson::padded_string json(bytes.constData(), std::size_t(bytes.size()));
    ondemand::document document;
    ondemand::object root;
    if (parser.iterate(json).get(document) || document.get_object().get(root)) {
        return std::nullopt;
    }
    HistoryDigest digest;
    std::optional<std::string_view> id;
    std::optional<QDateTime> start;
    std::optional<std::string_view> title;
    bool hasLanguage = false;
    std::optional<std::string_view> source;
    std::vector<std::string_view> lineTexts;
    std::optional<std::vector<std::string_view>> terms;
    bool hasLines = false;
    for (auto field : root) {
        std::string_view key;
        ondemand::value member;
        if (field.unescaped_key().get(key) || field.value().get(member)) {
            return std::nullopt;
        }
        std::string_view text;
        bool ok = true;
        if (key == "id") {
            ok = string(member, text) && isUuidText(text) && (id = text, true);
        } else if (key == "date") {
            QDateTime parsed;
            ok = date(member, &parsed) && (start = parsed, true);
        } else if (key == "title") {
            ok = optionalString(member, title);
        } else if (key == "language") {
            // The language is required but not kept; only its presence as a string matters.
            ok = hasLanguage = string(member, text);
        } else if (key == "source") {
            ok = string(member, text) && (source = text, true);
        } else if (key == "lines") {
            // Of two members of one name, the last counts, as in decoding.
            digest.text.clear();
            lineTexts.clear();
            digest.entry.lineCount = 0;
            ondemand::array lines;
            if (member.get_array().get(lines)) {
                return std::nullopt;
            }
            for (auto element : lines) {
                ondemand::value value;
                if (element.get(value) || !line(value, digest.text, lineTexts)) {
                    return std::nullopt;
                }
                ++digest.entry.lineCount;
            }
            hasLines = true;
        } else if (key == "terms") {
            // A fresh list replaces that of an earlier "terms" member, and an empty array still
            // counts as present.
            terms.emplace();
            ondemand::array array;
            if (member.get_array().get(array)) {
                return std::nullopt;
            }
            for (auto element : array) {
                ondemand::value value;
                std::string_view name;
                if (element.get(value) || !term(value, name)) {
                    return std::nullopt;
                }
                terms->push_back(name);
            }
        } else {
            ok = skip(member);
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    // Nothing may follow the object.
    const char* after = nullptr;
    // With every token consumed the location is out of bounds; in `{...} x` it still points at the
    // x, and the stream declines. The title is the one member read here that may be missing.
    if (document.current_location().get(after) != simdjson::OUT_OF_BOUNDS || !id || !start ||
        !hasLanguage || !source || !hasLines || !terms) {
        return std::nullopt;
    }
    HistoryEntry& entry = digest.entry;
    entry.id = QUuid::fromString(qstring(*id));
    entry.date = *start;
    if (title) {
        entry.title = qstring(*title);
    }
    entry.source = qstring(*source);
    entry.termCount = int(terms->size());
    // The flag tells a session without lines from one whose first line is empty, since both pass
    // an empty first text.
    entry.displayTitle = SavedSession::displayTitleOf(
        entry.title, lineTexts.empty() ? QString() : qstring(lineTexts.front()),
        entry.lineCount > 0);
    // The names wait until now because "terms" may stand before "lines" in the file, while the
    // text must have the lines first.
    for (const std::string_view name : *terms) {
        HistoryLineSearch::appendLowered(name, digest.text);
        digest.text.push_back('\n');
    }
    const QString loweredTitle = entry.displayTitle.toLower();
    digest.text += loweredTitle.toUtf8().toStdString();
    digest.text.push_back('\n');
    // Each NUL becomes a newline of the same length. The check for odd fields is not misled, as it
    // looks at the fields themselves and not at this text.
    std::replace(digest.text.begin(), digest.text.end(), '\0', '\n');
    const auto odd = [](const std::vector<std::string_view>& texts) {
        return std::ranges::any_of(texts, isOddUtf8);
    };
    // One odd field is enough to keep them all: two lines, one term and the title give four
    // entries. Otherwise the list stays empty.
    if (HistoryDigest::isOdd(loweredTitle) || odd(*terms) || odd(lineTexts)) {
        // In the order of the text: the lines, the term names, the title.
        for (const auto* texts : {&lineTexts, &*terms}) {
            for (const std::string_view text : *texts) {
                digest.oddFields.append(qstring(text).toLower());
            }
        }
        digest.oddFields.append(loweredTitle);
    }
    return digest;
}

} // namespace

std::expected<HistoryDigest, QString> HistoryDigest::read(const QByteArray& bytes) {
    // No digest here does not mean a bad file, only one the stream will not vouch for; it is then
    // parsed a second time, whole.
    if (auto digest = stream(bytes)) {
        return std::move(*digest);
    }
    const auto session = SavedSession::decode(bytes);
    if (!session) {
        return std::unexpected(session.error().description());
    }
    return of(*session);
}

// Must give the same text as the stream does for the same session. Lines "Hi" and "Ok", a term
// "AI" and the display title "Demo" give "hi\nok\nai\ndemo\n".
HistoryDigest HistoryDigest::of(const SavedSession& session) {
    HistoryDigest digest;
    digest.entry = HistoryEntry::describe(session, {});
    std::string& text = digest.text;
    QStringList fields;
    const auto append = [&](const QString& part) {
        fields.append(part.toLower());
        text += fields.back().toUtf8().toStdString();
        text.push_back('\n');
    };
    for (const SavedSession::Line& line : session.lines) {
        append(line.text);
    }
    for (const SavedSession::Term& term : session.terms) {
        append(term.term);
    }
    append(digest.entry.displayTitle);
    std::replace(text.begin(), text.end(), '\0', '\n');
    // Tested on the separate fields, since in the joined text a newline within a field can no
    // longer be told from one that ends it.
    if (std::ranges::any_of(fields, isOdd)) {
        digest.oddFields = std::move(fields);
    }
    return digest;
}

// Gives eight bytes, the CRC-32 and then the Adler-32, both big-endian so that they are the same
// on every machine. Empty input skips the loop and leaves the starting values 0 and 1. Digests
// already stored match only while this layout stays.
QByteArray HistoryDigest::digestOf(QByteArrayView bytes) {
    // Every file is digested on a cold start, before the list is complete:
    // a cryptographic hash cost a tenth of that wait. What the digest tells
    // apart is a user's own file from its earlier self, never bytes made to
    // collide, so two fast checksums with different weaknesses do.
    uLong crc = crc32(0, nullptr, 0);
    uLong adler = adler32(0, nullptr, 0);
    for (qsizetype at = 0; at < bytes.size();) {
        // zlib takes a length as uInt, which may be narrower than qsizetype, so the bytes go in
        // pieces of at most 1 GiB: 2.5 GiB are read as 1, 1 and 0.5. The running checksums make
        // the result independent of the cut.
        const auto size = uInt(std::min<qsizetype>(bytes.size() - at, 1 << 30));
        const auto* data = reinterpret_cast<const Bytef*>(bytes.data() + at);
        crc = crc32(crc, data, size);
        adler = adler32(adler, data, size);
        at += size;
    }
    QByteArray digest(8, Qt::Uninitialized);
    qToBigEndian(quint32(crc), digest.data());
    qToBigEndian(quint32(adler), digest.data() + 4);
    return digest;
}

// Has to agree with isOddUtf8() on the newline, the NUL and U+FFFD. The last test is for lone
// surrogates, which a QString can hold but valid UTF-8 cannot.
bool HistoryDigest::isOdd(const QString& field) {
    return field.contains(QLatin1Char('\n')) || field.contains(QChar(0)) ||
           field.contains(QChar(QChar::ReplacementCharacter)) || !field.isValidUtf16();
}

QByteArray HistoryDigest::packFields(const QStringList& fields) {
    QByteArray packed;
    QDataStream out(&packed, QIODevice::WriteOnly);
    // The stream version is pinned, and must be the same in unpackFields(), so that fields written
    // with one Qt release can be read with another. Level 1 below is zlib's fastest.
    out.setVersion(QDataStream::Qt_6_4);
    out << fields;
    return qCompress(packed, 1);
}

QStringList HistoryDigest::unpackFields(QByteArrayView packed) {
    const QByteArray bytes = qUncompress(packed.toByteArray());
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    QStringList fields;
    in >> fields;
    // Damaged bytes uncompress to nothing, reading from that fails, and the answer is an empty
    // list, never part of one. A caller cannot tell this from a packed empty list.
    return in.status() == QDataStream::Ok ? fields : QStringList();
}
