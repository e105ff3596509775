#include "data/HistoryDigest.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

SavedSession sample() {
    SavedSession s;
    s.id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a71-b2c3d4e5f607"));
    s.date = QDateTime(QDate(2025, 3, 4), QTime(8, 5, 3), Qt::UTC);
    s.language = QStringLiteral("zh");
    s.source = QStringLiteral("系统音频 + USB 麦克风");
    s.lines.append(
        {QStringLiteral("  我们把服务部署到 Kubernetes 集群上，然后看 P99 延迟和网关的重试"),
         s.date,
         {.kind = Speaker::Kind::Peer},
         QStringLiteral("原来的句子")});
    s.lines.append({QStringLiteral("İstanbul \"quoted\" \\ tab\tand 😀"), s.date.addSecs(4)});
    s.terms.append({QStringLiteral("RAG"), {}, QStringLiteral("检索增强生成")});
    return s;
}

QByteArray with(QByteArray bytes, const char* from, const char* to) {
    EXPECT_TRUE(bytes.contains(from)) << from;
    return bytes.replace(from, to);
}

// What JSON does not allow inside a string, Qt's reader lets through: a raw
// NUL or line feed. A history file that holds one is refused like every
// other broken file, by the store and by the index alike.
TEST(HistoryDigest, ARawControlCharacterInAStringIsNoJson) {
    const QByteArray good = sample().encode(true);
    QByteArray rawNul = good;
    rawNul.replace("RAG", QByteArray("R\0G", 3));
    const QByteArray rawLineFeed = with(good, "tab\\t", "tab\n");
    const QByteArray rawControl = with(good, "RAG", "R\x01G");
    for (const QByteArray& bytes : {rawNul, rawLineFeed, rawControl}) {
        const auto decoded = SavedSession::decode(bytes);
        ASSERT_FALSE(decoded.has_value()) << bytes.toStdString();
        EXPECT_EQ(decoded.error().kind, JsonDecodeError::Kind::InvalidJSON);
        const auto digest = HistoryDigest::read(bytes);
        ASSERT_FALSE(digest.has_value());
        EXPECT_EQ(digest.error(), decoded.error().description());
    }
    // Escaped, the same characters are text like any other.
    SavedSession escaped = sample();
    escaped.lines[0].text += QStringLiteral("\n") + QChar(0) + QStringLiteral("\u0001");
    EXPECT_EQ(SavedSession::decode(escaped.encode(true)), escaped);

    QDir(DataFolder::path()).removeRecursively();
    ASSERT_TRUE(SessionStore::save(sample()));
    QFile broken(SessionStore::sessionsFolder() + QStringLiteral("/broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(rawLineFeed);
    broken.close();
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
}

// Read as a stream, a file gives what decoding it whole gives, whatever else
// it holds: members the program does not know (at every level, of every
// kind), absent optional members written as null, a member given twice
// (the last counts), escapes of every kind, a lower-case id, and escapes
// the stream refuses but decoding takes (a lone surrogate).
TEST(HistoryDigest, ReadsWhatDecodingReads) {
    const QByteArray compact = sample().encode(false);
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"as written", sample().encode(true)},
        {"compact", compact},
        {"members it does not know",
         with(with(with(compact, "\"date\":\"2025-03-04T08:05:03Z\",\"id\"",
                        "\"date\":\"2025-03-04T08:05:03Z\",\"later\":{\"a\":[1,2.5e3,-0,true,"
                        "false,null,{\"b\":\"\\u00e9\"}]},\"id\""),
                   "\"speaker\":\"对方\"",
                   "\"speaker\":\"对方\",\"marker\":true,\"recognized\":\"x\""),
              "\"term\":\"RAG\"", "\"term\":\"RAG\",\"weight\":0.5")},
        {"null optionals",
         with(compact, "\"speaker\":\"对方\"", "\"speaker\":null,\"title\":null")},
        {"a member twice",
         with(compact, "\"language\":\"zh\"",
              "\"language\":\"zh\",\"source\":\"first\",\"lines\":[{\"text\":\"gone\"}]")},
        {"escapes",
         with(compact, "P99", "P\\u0039\\u00399 \\ud83d\\ude00 \\/ \\b\\f\\r\\n\\u0000")},
        {"a lower-case id", with(compact, "6F1C2A3B", "6f1c2a3b")},
        {"a lone surrogate", with(compact, "P99", "P\\ud800")},
        {"a title", with(compact, "\"terms\"", "\"title\":\"  周会 \",\"terms\"")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto decoded = SavedSession::decode(bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
        const auto digest = HistoryDigest::read(bytes);
        ASSERT_TRUE(digest.has_value()) << digest.error().toStdString();
        EXPECT_EQ(*digest, HistoryDigest::of(*decoded));
    }
    // The text is the lines, the term names and the display title, lowered.
    const auto digest = HistoryDigest::read(compact).value();
    EXPECT_EQ(QString::fromStdString(digest.text),
              QStringLiteral("  我们把服务部署到 kubernetes 集群上，然后看 p99 延迟和网关的重试\n"
                             "i̇stanbul \"quoted\" \\ tab\tand 😀\nrag\n") +
                  sample().displayTitle().toLower() + QLatin1Char('\n'));
    EXPECT_EQ(digest.entry.lineCount, 2);
    EXPECT_EQ(digest.entry.termCount, 1);
    EXPECT_EQ(digest.entry.source, sample().source);
}

// What decoding refuses the stream refuses too, for the same reason.
TEST(HistoryDigest, RefusesWhatDecodingRefuses) {
    const QByteArray compact = sample().encode(false);
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"no language", with(compact, "\"language\":\"zh\",", "")},
        {"a line without a date", with(compact, "\"date\":\"2025-03-04T08:05:07Z\",", "")},
        {"a line date of another form",
         with(compact, "2025-03-04T08:05:07Z", "2025-03-04T08:05:07.5Z")},
        {"a speaker that is a number", with(compact, "\"speaker\":\"对方\"", "\"speaker\":7")},
        {"a term without its explanation", with(compact, ",\"explanation\":\"检索增强生成\"", "")},
        {"an id that is no UUID", with(compact, "6F1C2A3B-", "6F1C2A3-")},
        {"something after the object", compact + " {}"},
        {"a number JSON does not allow",
         with(compact, "\"language\"", "\"later\":01,\"language\"")},
        {"a word JSON does not know", with(compact, "\"language\"", "\"later\":tru,\"language\"")},
        {"cut short", compact.left(compact.size() - 3)},
        {"not UTF-8", with(compact, "RAG", "R\xff\xfeG")},
        {"an array", "[" + compact + "]"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto decoded = SavedSession::decode(bytes);
        ASSERT_FALSE(decoded.has_value());
        const auto digest = HistoryDigest::read(bytes);
        ASSERT_FALSE(digest.has_value());
        EXPECT_EQ(digest.error(), decoded.error().description());
    }
}

} // namespace
