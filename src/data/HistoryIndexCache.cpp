// The history index's cache file: one CBOR map with a format name, a version
// and one map per file of the sessions folder. What it says of a file is
// used only while the file's stamp is still the one written here.
#include "data/HistoryIndex.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>

#include <algorithm>
#include <climits>
#include <string_view>

namespace {

const QString kFormat = QStringLiteral("format");
const QString kVersion = QStringLiteral("version");
const QString kFiles = QStringLiteral("files");
const QString kName = QStringLiteral("name");
const QString kSize = QStringLiteral("size");
const QString kModified = QStringLiteral("mtime");
const QString kChanged = QStringLiteral("ctime");
const QString kInode = QStringLiteral("inode");
const QString kSkipped = QStringLiteral("skipped");
const QString kId = QStringLiteral("id");
const QString kDate = QStringLiteral("date");
const QString kTitle = QStringLiteral("title");
const QString kDisplayTitle = QStringLiteral("displayTitle");
const QString kSource = QStringLiteral("source");
const QString kLines = QStringLiteral("lines");
const QString kTerms = QStringLiteral("terms");

const QString formatName = QStringLiteral("quillmere-history-index");
// Raise it whenever what is kept, or how a kept value is worked out (the
// display title), changes: older caches are then read afresh.
constexpr qint64 formatVersion = 1;

// The cache is read as a stream, never as a tree of values: ten thousand
// records decoded into QCborValue maps and looked up key by key took most of
// a launch's time to list the history.

// One item's value as the record needs it: what the item was, if a string,
// an integer or a list of strings.
struct Item {
    enum class Kind { Other, Text, Integer, TextList } kind = Kind::Other;
    QString text{};
    qint64 integer = 0;
    QStringList list{};
};

// The text string at the reader, whole; none when it breaks off.
std::optional<QString> readText(QCborStreamReader& reader) {
    QString text;
    for (auto chunk = reader.readString();; chunk = reader.readString()) {
        if (chunk.status == QCborStreamReader::EndOfString) {
            return text;
        }
        if (chunk.status != QCborStreamReader::Ok) {
            return std::nullopt;
        }
        // A string of one chunk, as the cache is written, is taken as it is.
        if (text.isNull()) {
            text = std::move(chunk.data);
        } else {
            text += chunk.data;
        }
    }
}

// The item at the reader, which is then past it; false on a broken stream.
bool readItem(QCborStreamReader& reader, Item& item, bool listsOfText) {
    item = Item{};
    if (reader.isString()) {
        auto text = readText(reader);
        if (!text) {
            return false;
        }
        item.kind = Item::Kind::Text;
        item.text = std::move(*text);
        return true;
    }
    // What QCborValue keeps as an integer: an unsigned one beyond qint64
    // becomes a double there.
    if (reader.isNegativeInteger() ||
        (reader.isUnsignedInteger() && quint64(reader.toUnsignedInteger()) <= quint64(INT64_MAX))) {
        item.kind = Item::Kind::Integer;
        item.integer = reader.toInteger();
        return reader.next();
    }
    if (listsOfText && reader.isArray()) {
        // Bounded: the length is whatever the file says.
        if (reader.isLengthKnown()) {
            item.list.reserve(qsizetype(std::min<quint64>(reader.length(), 1024)));
        }
        if (!reader.enterContainer()) {
            return false;
        }
        item.kind = Item::Kind::TextList;
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            if (!reader.isString()) {
                item.kind = Item::Kind::Other;
                if (!reader.next()) {
                    return false;
                }
                continue;
            }
            auto text = readText(reader);
            if (!text) {
                return false;
            }
            item.list.append(std::move(*text));
        }
        return reader.lastError() == QCborError::NoError && reader.leaveContainer();
    }
    return reader.next();
}

// The members of one file's map that a record is made of; the first of a
// name counts, as QCborMap::value() would have it.
enum Member {
    Name,
    Size,
    Modified,
    Changed,
    Inode,
    Skipped,
    Id,
    Date,
    Title,
    DisplayTitle,
    Source,
    Lines,
    Terms,
    MemberCount
};

// The member a key names, read without making a string of it: -1 for a key
// of no member. False in `ok` on a broken stream.
int readMember(QCborStreamReader& reader, bool& ok) {
    // The names the k… keys above hold, in the order of Member.
    static constexpr std::string_view names[MemberCount] = {
        "name", "size",  "mtime",        "ctime",  "inode", "skipped", "id",
        "date", "title", "displayTitle", "source", "lines", "terms"};
    char key[64];
    qsizetype used = 0;
    // Past the buffer the key is no member's; what is left of it is read
    // and dropped.
    bool fits = true;
    for (;;) {
        const auto chunk = fits ? reader.readStringChunk(key + used, qsizetype(sizeof key) - used)
                                : reader.readStringChunk(key, qsizetype(sizeof key));
        if (chunk.status == QCborStreamReader::EndOfString) {
            break;
        }
        if (chunk.status != QCborStreamReader::Ok) {
            ok = false;
            return -1;
        }
        if (fits) {
            used += chunk.data;
            fits = used < qsizetype(sizeof key);
        }
    }
    ok = true;
    const std::string_view name(key, std::size_t(fits ? used : 0));
    for (int i = 0; fits && i < MemberCount; ++i) {
        if (name == names[i]) {
            return i;
        }
    }
    return -1;
}

// One record from the items of its map; none when it cannot be taken whole.
std::optional<std::pair<QString, HistoryIndex::Record>>
recordOf(Item (&items)[MemberCount], const bool (&present)[MemberCount]) {
    const auto text = [&](Member m) {
        return present[m] && items[m].kind == Item::Kind::Text ? std::optional(items[m].text)
                                                               : std::nullopt;
    };
    const auto integer = [&](Member m) {
        return present[m] && items[m].kind == Item::Kind::Integer ? std::optional(items[m].integer)
                                                                  : std::nullopt;
    };
    const auto name = text(Name);
    const auto size = integer(Size);
    const auto modified = integer(Modified);
    const auto changed = integer(Changed);
    const auto inode = integer(Inode);
    if (!name || name->isEmpty() || !size || !modified || !changed || !inode) {
        return std::nullopt;
    }
    HistoryIndex::Record record{.stamp = {.size = *size,
                                          .modifiedNs = *modified,
                                          .changedNs = *changed,
                                          .inode = quint64(*inode)}};
    if (const auto skipped = text(Skipped)) {
        record.skipped.reason = *skipped;
        return std::pair(*name, std::move(record));
    }
    const auto id = text(Id);
    const auto date = integer(Date);
    const auto displayTitle = text(DisplayTitle);
    const auto source = text(Source);
    const auto lines = integer(Lines);
    const bool titleFits = !present[Title] || items[Title].kind == Item::Kind::Text;
    // An empty array reads as a list of no strings.
    const bool termsFit = present[Terms] && items[Terms].kind == Item::Kind::TextList;
    if (!id || !date || !displayTitle || !source || !lines || *lines < 0 || *lines > INT_MAX ||
        !termsFit || !titleFits) {
        return std::nullopt;
    }
    HistoryEntry entry{.id = QUuid::fromString(*id),
                       .date = QDateTime::fromMSecsSinceEpoch(*date, Qt::UTC),
                       .displayTitle = *displayTitle,
                       .source = *source,
                       .lineCount = int(*lines),
                       .termNames = std::move(items[Terms].list),
                       .fileName = *name,
                       .stamp = record.stamp};
    if (upperCaseUuid(entry.id) != *id || !entry.date.isValid()) {
        return std::nullopt;
    }
    if (present[Title]) {
        entry.title = items[Title].text;
    }
    record.entry = std::move(entry.withSearchKeys());
    return std::pair(*name, std::move(record));
}

// The array of files' maps at the reader, into `records`; false on a broken
// stream.
bool readFiles(QCborStreamReader& reader, HistoryIndex::Records& records) {
    if (!reader.enterContainer()) {
        return false;
    }
    if (reader.isLengthKnown()) {
        records.reserve(qsizetype(reader.length()));
    }
    Item items[MemberCount];
    bool present[MemberCount];
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        if (!reader.isMap()) {
            if (!reader.next()) {
                return false;
            }
            continue;
        }
        if (!reader.enterContainer()) {
            return false;
        }
        std::fill(std::begin(present), std::end(present), false);
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            int member = -1;
            if (reader.isString()) {
                bool ok = false;
                member = readMember(reader, ok);
                if (!ok) {
                    return false;
                }
            } else if (!reader.next()) {
                return false;
            }
            Item ignored;
            if (member >= 0 && !present[member]) {
                present[member] = true;
                if (!readItem(reader, items[member], member == Terms)) {
                    return false;
                }
            } else if (!readItem(reader, ignored, false)) {
                return false;
            }
        }
        if (reader.lastError() != QCborError::NoError || !reader.leaveContainer()) {
            return false;
        }
        if (auto record = recordOf(items, present)) {
            records.emplace(std::move(record->first), std::move(record->second));
        }
    }
    return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

} // namespace

QByteArray HistoryIndex::encodeCache(const Records& records) {
    QCborArray files;
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        const Record& record = it.value();
        QCborMap file{{kName, it.key()},
                      {kSize, record.stamp.size},
                      {kModified, record.stamp.modifiedNs},
                      {kChanged, record.stamp.changedNs},
                      {kInode, qint64(record.stamp.inode)}};
        if (const auto& entry = record.entry) {
            file.insert(kId, upperCaseUuid(entry->id));
            file.insert(kDate, entry->date.toMSecsSinceEpoch());
            if (entry->title) {
                file.insert(kTitle, *entry->title);
            }
            file.insert(kDisplayTitle, entry->displayTitle);
            file.insert(kSource, entry->source);
            file.insert(kLines, entry->lineCount);
            file.insert(kTerms, QCborArray::fromStringList(entry->termNames));
        } else {
            file.insert(kSkipped, record.skipped.reason);
        }
        files.append(file);
    }
    return QCborMap{{kFormat, formatName}, {kVersion, formatVersion}, {kFiles, files}}
        .toCborValue()
        .toCbor();
}

std::optional<HistoryIndex::Records> HistoryIndex::decodeCache(const QByteArray& bytes,
                                                               QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    QCborStreamReader reader(bytes);
    if (!reader.isMap()) {
        return reader.lastError() != QCborError::NoError
                   ? fail(reader.lastError().toString())
                   : fail(QStringLiteral("not a history index"));
    }
    std::optional<QString> format;
    std::optional<qint64> version;
    std::optional<Records> records;
    bool filesSeen = false;
    bool broken = !reader.enterContainer();
    while (!broken && reader.lastError() == QCborError::NoError && reader.hasNext()) {
        std::optional<QString> key;
        if (reader.isString()) {
            key = readText(reader);
            broken = !key;
        } else {
            broken = !reader.next();
        }
        if (broken) {
            break;
        }
        Item item;
        if (key == kFiles && !filesSeen) {
            // Only the first "files" counts, and only an array of them.
            filesSeen = true;
            if (reader.isArray()) {
                records.emplace();
                broken = !readFiles(reader, *records);
            } else {
                broken = !readItem(reader, item, false);
            }
        } else if (key == kFormat && !format) {
            broken = !readItem(reader, item, false);
            format = item.kind == Item::Kind::Text ? item.text : QString();
        } else if (key == kVersion && !version) {
            broken = !readItem(reader, item, false);
            version = item.kind == Item::Kind::Integer ? item.integer : -1;
        } else {
            broken = !readItem(reader, item, false);
        }
    }
    if (broken || reader.lastError() != QCborError::NoError || !reader.leaveContainer()) {
        return fail(reader.lastError() != QCborError::NoError ? reader.lastError().toString()
                                                              : QStringLiteral("cut short"));
    }
    if (format != formatName) {
        return fail(QStringLiteral("not a history index"));
    }
    if (version != formatVersion) {
        return fail(QStringLiteral("another version"));
    }
    if (!records) {
        return fail(QStringLiteral("no list of files"));
    }
    return records;
}
