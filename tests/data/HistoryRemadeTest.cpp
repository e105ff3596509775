// The history index when more than its rows must change: made anew after it
// broke, its full-text indexes made again, brought up from an index of the
// first schema, a file changed in bytes its text cannot tell apart. Each
// time, every query finds what reading every file finds.
#include "data/DataFolder.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryDigest.h"
#include "data/HistoryGrams.h"
#include "data/HistoryIndex.h"
#include "data/HistoryMatcher.h"
#include "data/SessionStore.h"
#include "HistoryTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <optional>

namespace {

using namespace HistoryTestSupport;
using namespace std::chrono_literals;

QString fileOf(const SavedSession& s) {
    return *SessionStore::fileURL(s.id);
}

// After the index broke while storing and was made anew, the search
// connects to the new one: every query finds at once what reading every
// file finds, under the keys of the list made from it, while the keys of
// the list from before find nothing, since they name other sessions now.
TEST(HistoryRemade, AnIndexMadeAnewIsTheOneSearched) {
    saveHistory(300);
    HistoryIndex index = HistoryIndex::forDataFolder();
    FollowedList list;
    ASSERT_TRUE(index.refresh({}, list.publish()));
    fillFullText(index);
    HistoryMatcher matcher;
    expectEveryQueryAnswered(matcher, list, numberedQueries);
    const FollowedList before = list;

    spoil("sqlite_autoindex_session_1");
    for (int n = 300; n < 350; ++n) {
        ASSERT_TRUE(SessionStore::save(numbered(n)));
    }
    LogCapture log("quillmere.data");
    ASSERT_TRUE(index.refresh({}, list.publish()));
    ASSERT_TRUE(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("made anew")));
    EXPECT_EQ(list.entries.size(), 355);
    EXPECT_NE(list.generation, before.generation);
    expectEveryQueryAnswered(matcher, list, numberedQueries);
    EXPECT_TRUE(found(matcher, QStringLiteral("会话"), before).empty());
    fillFullText(index);
    expectEveryQueryAnswered(matcher, list, numberedQueries);
}

// Full-text indexes that hold much text of sessions rewritten or gone are
// made again beside the old ones: the launch that starts it lists every
// session at once, reading only the file that changed; each unchanged file
// is read once more in the background for its text, a file changed
// meanwhile as a changed file is; the search finds what reading every file
// finds throughout, across a relaunch, and the next launch reads nothing.
TEST(HistoryRemade, FullTextIndexesMadeAgainKeepTheList) {
    QList<SavedSession> saved = saveHistory(40);
    {
        HistoryIndex index = HistoryIndex::forDataFolder();
        ASSERT_TRUE(index.refresh({}));
        fillFullText(index);
    }
    sqlite("UPDATE state SET value = 1000 WHERE name = 'retired'");
    ASSERT_TRUE(QFile::remove(fileOf(saved[1])));
    saved[2].lines[0].text = QStringLiteral("会话 2 改过了");
    ASSERT_TRUE(SessionStore::save(saved[2]));

    std::optional<HistoryIndex> index = HistoryIndex::forDataFolder();
    FollowedList list;
    ASSERT_TRUE(index->refresh({}, list.publish()));
    EXPECT_EQ(index->filesRead(), 1);
    EXPECT_EQ(list.entries.size(), 44);
    HistoryMatcher matcher;
    expectEveryQueryAnswered(matcher, list, numberedQueries);

    // Meanwhile a session the old indexes hold is rewritten, and another
    // one with the same size and times.
    saved[30].lines[0].text = QStringLiteral("会话 30 又改了");
    ASSERT_TRUE(SessionStore::save(saved[30]));
    ASSERT_TRUE(index->refresh({}, list.publish()));
    EXPECT_EQ(index->filesRead(), 2);
    rewriteKeepingTimes(fileOf(saved[4]), "会话 4 开场", "会话 4 散场");
    int step = 0;
    int refilled = 0;
    while (index->refillText({}, 0ms, list.publish())) {
        SCOPED_TRACE(step);
        if (++step == 1) {
            // New text goes into the new indexes.
            fillFullText(*index);
        } else if (step == 2) {
            refilled += index->textsRefilled();
            index.emplace(HistoryIndex::forDataFolder());
            ASSERT_TRUE(index->refresh({}, list.publish()));
            EXPECT_EQ(index->filesRead(), 0);
        }
        expectEveryQueryAnswered(matcher, list, numberedQueries);
    }
    ASSERT_GE(step, 2);
    EXPECT_EQ(index->filesRead(), 1) << "the file changed with its size and times kept";
    refilled += index->textsRefilled();
    EXPECT_EQ(refilled, 44 - 3);
    fillFullText(*index);
    EXPECT_EQ(sqliteValue("SELECT value FROM state WHERE name = 'retired'"), 0);
    EXPECT_EQ(sqliteValue("SELECT count(*) FROM sqlite_master WHERE name LIKE '%_next%'"), 0);
    EXPECT_EQ(sqliteValue("SELECT count(*) FROM session WHERE indexed <> 1"), 0);
    expectEveryQueryAnswered(matcher, list,
                             numberedQueries + QStringList{QStringLiteral("散场"),
                                                           QStringLiteral("改"),
                                                           QStringLiteral("会话 4 开")});

    HistoryIndex next = HistoryIndex::forDataFolder();
    FollowedList nextList;
    ASSERT_TRUE(next.refresh({}, nextList.publish()));
    EXPECT_FALSE(next.refillText({}, 1000ms));
    EXPECT_EQ(next.filesRead() + next.textsRefilled(), 0);
    EXPECT_EQ(nextList.entries, list.entries);
}

// An index the first schema wrote: every row in the full-text indexes, its
// text kept beside them, no digests and no fields of odd sessions.
void writeFirstSchemaIndex() {
    {
        HistoryIndex index = HistoryIndex::forDataFolder();
        ASSERT_TRUE(index.refresh({}));
    }
    sqlite("BEGIN; UPDATE session SET indexed = 1 WHERE skipped IS NULL; "
           "ALTER TABLE session DROP COLUMN digest; DROP TABLE session_fields; "
           "DROP TABLE state; PRAGMA user_version = 1; COMMIT",
           [](sqlite3* db) {
               HistoryGrams::registerTokenizer(db);
               sqlite3_stmt* texts = nullptr;
               ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rowid, text FROM session_text", -1, &texts,
                                            nullptr),
                         SQLITE_OK);
               while (sqlite3_step(texts) == SQLITE_ROW) {
                   const QByteArray text = qUncompress(
                       static_cast<const uchar*>(sqlite3_column_blob(texts, 1)),
                       sqlite3_column_bytes(texts, 1));
                   for (const char* table : {"text_index", "short_index"}) {
                       const QByteArray sql = QByteArray("INSERT INTO ") + table +
                                              "(rowid, text) VALUES(?, ?)";
                       sqlite3_stmt* insert = nullptr;
                       ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr),
                                 SQLITE_OK);
                       sqlite3_bind_int64(insert, 1, sqlite3_column_int64(texts, 0));
                       sqlite3_bind_text(insert, 2, text.constData(), int(text.size()),
                                         SQLITE_TRANSIENT);
                       EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
                       sqlite3_finalize(insert);
                   }
               }
               sqlite3_finalize(texts);
           });
}

// Right after the launch that brings an index of the first schema up to
// date, before any file is compared with its digest, every query finds what
// reading every file finds, those that hold a line feed, NUL or U+FFFD
// included: also in a file changed since (its size and time kept) so that a
// NUL is a line feed now, or so that its text differs.
TEST(HistoryRemade, AnIndexOfTheFirstSchemaAnswersOddQueriesAtOnce) {
    saveHistory(20);
    writeFirstSchemaIndex();
    const auto fileOfDay = [](int day) {
        for (const QString& name : QDir(SessionStore::sessionsFolder()).entryList(QDir::Files)) {
            const auto s = SessionStore::readHistoryFile(name);
            if (s && s->date == session(day, std::nullopt, {}).date) {
                return SessionStore::sessionsFolder() + QLatin1Char('/') + name;
            }
        }
        return QString();
    };
    rewriteKeepingTimes(fileOfDay(4), "\\u0000", "\\u000a");
    rewriteKeepingTimes(fileOfDay(3), "换行的一句", "换行的二句");

    HistoryIndex index = HistoryIndex::forDataFolder();
    FollowedList list;
    ASSERT_TRUE(index.refresh({}, list.publish()));
    EXPECT_EQ(list.entries.size(), 25);
    HistoryMatcher matcher;
    expectEveryQueryAnswered(matcher, list,
                             numberedQueries + QStringList{QStringLiteral("空\n字符"),
                                                           QStringLiteral("有\n换行的二")});
    EXPECT_FALSE(found(matcher, QStringLiteral("空\n字符"), list).empty());
}

// The program of the schema before only restamped a row whose file's bytes
// changed while its text read the same, keeping the fields of the bytes
// before (a NUL turned into a line feed, the size and time of the file
// kept). Brought up to date, such an index gives the row the fields its
// file holds, and every query finds what reading every file finds, after a
// relaunch too; a file changed once more since is read as changed.
TEST(HistoryRemade, AnIndexOfTheSchemaBeforeGetsTheFieldsOfItsFiles) {
    saveHistory(3);
    const SavedSession marked =
        session(40, std::nullopt,
                {QStringLiteral("开场"), QStringLiteral("前") + QChar(0) + QStringLiteral("后")});
    const SavedSession later =
        session(41, std::nullopt,
                {QStringLiteral("开场"), QStringLiteral("左") + QChar(0) + QStringLiteral("右")});
    ASSERT_TRUE(SessionStore::save(marked));
    ASSERT_TRUE(SessionStore::save(later));
    {
        HistoryIndex index = HistoryIndex::forDataFolder();
        ASSERT_TRUE(index.refresh({}));
        fillFullText(index);
    }
    // What the program before left: the row stamped and digested as the
    // file is now, its fields as they were.
    for (const SavedSession& s : {marked, later}) {
        rewriteKeepingTimes(fileOf(s), "\\u0000", "\\u000a");
        QFile file(fileOf(s));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray digest = HistoryDigest::digestOf(file.readAll());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(fileOf(s)).constData(), &info), 0);
        const FileStamp stamp = FileStamp::of(info);
        sqlite("PRAGMA user_version = 2", [&](sqlite3* db) {
            sqlite3_stmt* update = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db,
                                         "UPDATE session SET size = ?1, modified = ?2, "
                                         "changed = ?3, inode = ?4, digest = ?5 "
                                         "WHERE name = ?6",
                                         -1, &update, nullptr),
                      SQLITE_OK);
            sqlite3_bind_int64(update, 1, stamp.size);
            sqlite3_bind_int64(update, 2, stamp.modifiedNs);
            sqlite3_bind_int64(update, 3, stamp.changedNs);
            sqlite3_bind_int64(update, 4, qint64(stamp.inode));
            sqlite3_bind_blob(update, 5, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
            const QByteArray name = QFileInfo(fileOf(s)).fileName().toUtf8();
            sqlite3_bind_text(update, 6, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
            sqlite3_finalize(update);
        });
    }
    rewriteKeepingTimes(fileOf(later), "左\\u000a右", "左\\u000d右");

    const QStringList odd = {QStringLiteral("前\n后"),
                             QStringLiteral("前") + QChar(0) + QStringLiteral("后"),
                             QStringLiteral("左\n右"), QStringLiteral("左\r右"),
                             QStringLiteral("左") + QChar(0) + QStringLiteral("右")};
    HistoryMatcher matcher;
    for (const bool relaunch : {false, true}) {
        SCOPED_TRACE(relaunch ? "relaunched" : "upgraded");
        HistoryIndex index = HistoryIndex::forDataFolder();
        FollowedList list;
        ASSERT_TRUE(index.refresh({}, list.publish()));
        while (index.verify({}, 1000ms, list.publish())) {
        }
        EXPECT_EQ(found(matcher, odd[0], list).size(), 1u);
        expectEveryQueryAnswered(matcher, list, odd);
    }
}

// Bytes that differ from those a row was read from give the row what they
// hold, whole, though its text reads the same: a NUL turned into a line
// feed (the size and time of the file kept) is found by the line feed and
// no longer by the NUL, whether the session's text was in the full-text
// indexes yet or not, and after a relaunch too.
TEST(HistoryRemade, BytesThatDifferAreIndexedWhole) {
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed yet");
        saveHistory(3);
        // Not in the first line, which the title shows as it is.
        const SavedSession marked =
            session(40, std::nullopt,
                    {QStringLiteral("开场"), QStringLiteral("前") + QChar(0) + QStringLiteral("后")});
        ASSERT_TRUE(SessionStore::save(marked));
        std::optional<HistoryIndex> index = HistoryIndex::forDataFolder();
        FollowedList list;
        ASSERT_TRUE(index->refresh({}, list.publish()));
        if (indexed) {
            fillFullText(*index);
        }
        rewriteKeepingTimes(fileOf(marked), "\\u0000", "\\u000a");
        HistoryMatcher matcher;
        for (const bool relaunch : {false, true}) {
            if (relaunch) {
                index.emplace(HistoryIndex::forDataFolder());
            }
            ASSERT_TRUE(index->refresh({}, list.publish()));
            while (index->verify({}, 1000ms, list.publish())) {
            }
            const QStringList queries = {QStringLiteral("前\n后"),
                                         QStringLiteral("前") + QChar(0) + QStringLiteral("后")};
            expectEveryQueryAnswered(matcher, list, queries);
            EXPECT_EQ(found(matcher, queries[0], list).size(), 1u);
        }
    }
}

} // namespace
