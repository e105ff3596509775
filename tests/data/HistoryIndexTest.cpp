#include "data/HistoryIndex.h"
#include "data/DataFolder.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryMatcher.h"
#include "data/SessionStore.h"
#include "HistoryTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <functional>
#include <optional>

namespace {

QString sessionsPath() {
    return SessionStore::sessionsFolder();
}

QString databasePath() {
    return DataFolder::filePath(QStringLiteral("history-index.db"));
}

SavedSession makeSession(int n, int lines = 3) {
    SavedSession s;
    s.id = QUuid::createUuid();
    s.date = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).addDays(n);
    s.language = QStringLiteral("zh");
    s.source = QStringLiteral("系统音频");
    for (int i = 0; i < lines; ++i) {
        s.lines.append({QStringLiteral("会话 %1 第 %2 句").arg(n).arg(i), s.date.addSecs(i)});
    }
    s.terms.append({QStringLiteral("Term%1").arg(n), {}, QStringLiteral("解释")});
    return s;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The list as every file read whole gives it: what the index must agree with.
QList<HistoryEntry> listedByReadingEverything() {
    QList<HistoryEntry> entries;
    for (const QString& name :
         QDir(sessionsPath()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        if (const auto session = SessionStore::readHistoryFile(name)) {
            entries.append(HistoryEntry::describe(*session, name));
        }
    }
    std::stable_sort(entries.begin(), entries.end(), listsBefore);
    return entries;
}

QList<HistoryEntry> withoutKeys(QList<HistoryEntry> entries) {
    for (HistoryEntry& entry : entries) {
        entry.key = 0;
    }
    return entries;
}

using HistoryTestSupport::FollowedList;

class HistoryIndexTest : public ::testing::Test {
public:
    void SetUp() override {
        QDir(DataFolder::path()).removeRecursively();
        sessions.clear();
        for (int i = 0; i < 4; ++i) {
            sessions.append(makeSession(i));
            ASSERT_TRUE(SessionStore::save(sessions.back()));
        }
    }
    QString fileOf(int i) const { return *SessionStore::fileURL(sessions.at(i).id); }

    QList<SavedSession> sessions;
};

// The changes a history folder sees behind the program's back, each checked
// both by the index that was running (its next refresh) and by a new one
// that starts from the database (the next launch): either way the list is
// what reading every file gives, the changes handed over add up to it, and
// only the files that changed are read (all of them at the launch after the
// database itself was spoilt and is then made anew).
TEST_F(HistoryIndexTest, FollowsEveryChangeOfTheFolderReadingOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::function<void(HistoryIndexTest&)> change;
        int filesRead;        // by the running index
        int relaunchRead = 0; // by the next launch
    };
    const auto spoil = [](const QByteArray& bytes) {
        return [bytes](HistoryIndexTest&) { writeFile(databasePath(), bytes); };
    };
    const auto sqlite = [](const char* sql) {
        return [sql](HistoryIndexTest&) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](HistoryIndexTest&) {}, 0},
        {"a file rewritten by the program",
         [](HistoryIndexTest& t) {
             ASSERT_TRUE(SessionStore::rename(t.sessions[1].id, QStringLiteral("周会")));
         },
         1},
        {"a file rewritten with the same size at once",
         [](HistoryIndexTest& t) {
             QByteArray bytes = SessionStore::readHistoryFile(QFileInfo(t.fileOf(2)).fileName())
                                    .value()
                                    .encode(true);
             bytes.replace("会话 2 第 0 句", "会话 2 第 9 句");
             writeFile(t.fileOf(2), bytes);
         },
         1},
        {"a file given another date by hand",
         [](HistoryIndexTest& t) {
             SavedSession moved = t.sessions[0];
             moved.date = moved.date.addDays(30);
             writeFile(t.fileOf(0), moved.encode(true));
         },
         1},
        {"a file removed", [](HistoryIndexTest& t) { ASSERT_TRUE(QFile::remove(t.fileOf(0))); }, 0},
        {"a new file", [](HistoryIndexTest&) { ASSERT_TRUE(SessionStore::save(makeSession(9))); },
         1},
        {"a file renamed by hand",
         [](HistoryIndexTest& t) {
             ASSERT_TRUE(
                 QFile::rename(t.fileOf(3), sessionsPath() + QStringLiteral("/renamed.json")));
         },
         1},
        {"a file that no longer decodes",
         [](HistoryIndexTest& t) { writeFile(t.fileOf(1), QByteArray("{\"id\": \"broken\"}")); },
         1},
        {"a database that is garbage", spoil(QByteArray("\xa3garbage", 8)), 0, 4},
        {"an empty database file", spoil({}), 0, 4},
        {"another program's database", sqlite("PRAGMA application_id = 7; CREATE TABLE t(x);"), 0,
         4},
        {"an index of another schema version", sqlite("PRAGMA user_version = 99"), 0, 4},
        {"an index holding much text of sessions rewritten since",
         sqlite("UPDATE state SET value = 1000 WHERE name = 'retired'"), 0},
        {"a database cut short",
         [](HistoryIndexTest&) {
             QFile db(databasePath());
             ASSERT_TRUE(db.open(QIODevice::ReadWrite));
             ASSERT_TRUE(db.resize(db.size() / 3));
         },
         0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FollowedList followed;
        {
            HistoryIndex running = HistoryIndex::forDataFolder();
            ASSERT_TRUE(running.refresh({}, followed.publish()));
            ASSERT_EQ(running.filesRead(), 4);
            while (running.indexText({}, std::chrono::milliseconds(1000))) {
            }
            // The database is spoilt between launches: an open connection
            // would write its pages back when it closes.
            if (c.relaunchRead == 0) {
                c.change(*this);
                const int readBefore = running.filesRead();
                ASSERT_TRUE(running.refresh({}, followed.publish()));
                EXPECT_EQ(running.filesRead() - readBefore, c.filesRead);
                EXPECT_EQ(withoutKeys(followed.entries), listedByReadingEverything());
                EXPECT_EQ(running.listed(), followed.entries);
            }
        }
        if (c.relaunchRead != 0) {
            c.change(*this);
        }

        FollowedList relaunchedList;
        HistoryIndex relaunched = HistoryIndex::forDataFolder();
        ASSERT_TRUE(relaunched.refresh({}, relaunchedList.publish()));
        EXPECT_EQ(withoutKeys(relaunchedList.entries), listedByReadingEverything());
        EXPECT_EQ(relaunched.filesRead(), c.relaunchRead);
        HistoryIndex again = HistoryIndex::forDataFolder();
        ASSERT_TRUE(again.refresh({}));
        EXPECT_EQ(again.filesRead(), 0);
    }
}

// Sessions of the same date keep the folder's name order, as loadAll() has
// them; titles are the display titles, counts those of the files.
TEST_F(HistoryIndexTest, ListsAsReadingEverySessionDoes) {
    SavedSession twin = makeSession(2, 0);
    twin.title = QStringLiteral("  同一时刻  ");
    ASSERT_TRUE(SessionStore::save(twin));
    SavedSession empty = makeSession(5, 0);
    empty.terms.clear();
    ASSERT_TRUE(SessionStore::save(empty));
    HistoryIndex index = HistoryIndex::forDataFolder();
    ASSERT_TRUE(index.refresh({}));
    const QList<HistoryEntry> listed = index.listed();
    QList<QUuid> expectedOrder;
    for (const SavedSession& session : SessionStore::loadAll()) {
        expectedOrder.append(session.id);
    }
    QList<QUuid> order;
    for (const HistoryEntry& entry : listed) {
        order.append(entry.id);
    }
    EXPECT_EQ(order, expectedOrder);
    EXPECT_EQ(withoutKeys(listed), listedByReadingEverything());
    const HistoryEntry& twinEntry = *std::find_if(
        listed.begin(), listed.end(), [&](const HistoryEntry& e) { return e.id == twin.id; });
    EXPECT_EQ(twinEntry.displayTitle, QStringLiteral("同一时刻"));
    EXPECT_EQ(twinEntry.title, twin.title);
    EXPECT_EQ(listed.front().displayTitle, QStringLiteral("未命名会话"));
    EXPECT_EQ(listed.front().termCount, 0);
    EXPECT_EQ(listed.at(1).lineCount, 3);
}

// What cannot be listed is left out and logged once while it stays as it is:
// a file that does not decode (among them one with a raw line feed inside a
// string, which JSON does not allow), a link to a folder, a folder, a link
// that leads nowhere, a file of another extension (not even looked at).
TEST_F(HistoryIndexTest, LogsEachFileItLeavesOutOnce) {
    writeFile(sessionsPath() + QStringLiteral("/broken.json"), QByteArray("{not json"));
    QByteArray rawLineFeed = makeSession(7).encode(true);
    rawLineFeed.replace("第 1 句", "第\n1 句");
    writeFile(sessionsPath() + QStringLiteral("/raw line feed.json"), rawLineFeed);
    ASSERT_TRUE(QDir().mkpath(DataFolder::filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(DataFolder::filePath(QStringLiteral("elsewhere")),
                            sessionsPath() + QStringLiteral("/folder link.json")));
    ASSERT_TRUE(QDir().mkpath(sessionsPath() + QStringLiteral("/a folder.json")));
    ASSERT_TRUE(QFile::link(DataFolder::filePath(QStringLiteral("gone")),
                            sessionsPath() + QStringLiteral("/dangling.json")));
    writeFile(sessionsPath() + QStringLiteral("/notes.txt"), QByteArray("{not json"));

    const auto skippedLines = [](const QStringList& messages) {
        QStringList lines;
        for (const QString& message : messages) {
            if (message.contains(QStringLiteral("history file skipped"))) {
                lines.append(message);
            }
        }
        return lines;
    };
    {
        LogCapture log("quillmere.data");
        HistoryIndex index = HistoryIndex::forDataFolder();
        ASSERT_TRUE(index.refresh({}));
        EXPECT_EQ(index.listed().size(), 4);
        ASSERT_TRUE(index.refresh({}));
        const QStringList lines = skippedLines(log.messages());
        ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('\n')).toStdString();
        const QString all = lines.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QStringLiteral("broken.json")));
        EXPECT_TRUE(all.contains(QStringLiteral("raw line feed.json")));
        EXPECT_TRUE(all.contains(QStringLiteral("a link to a folder")));
        EXPECT_TRUE(all.contains(QStringLiteral("a folder.json - a folder")));
        EXPECT_TRUE(all.contains(QStringLiteral("a link that leads nowhere")));

        // Changed, a file is looked at (and, still broken, logged) again.
        writeFile(sessionsPath() + QStringLiteral("/broken.json"), QByteArray("{still not json"));
        ASSERT_TRUE(index.refresh({}));
        EXPECT_EQ(skippedLines(log.messages()).size(), 6);
    }
    // A new launch tells once more what it leaves out, without reading the
    // files the database already knows it cannot list.
    LogCapture log("quillmere.data");
    HistoryIndex relaunched = HistoryIndex::forDataFolder();
    ASSERT_TRUE(relaunched.refresh({}));
    EXPECT_EQ(relaunched.filesRead(), 0);
    EXPECT_EQ(skippedLines(log.messages()).size(), 5);
}

// A stopped refresh says so; what it did not read, the next one reads.
TEST_F(HistoryIndexTest, AStoppedRefreshReadsTheRestNextTime) {
    HistoryIndex index = HistoryIndex::forDataFolder();
    ASSERT_TRUE(index.refresh({}));
    ASSERT_TRUE(SessionStore::save(makeSession(70)));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(index.refresh(stop.get_token()));
    EXPECT_EQ(index.filesRead(), 4);
    ASSERT_TRUE(index.refresh({}));
    EXPECT_EQ(index.listed().size(), 5);
    EXPECT_EQ(index.filesRead(), 5);
}

// The database and its companions are the user's alone, like the sessions,
// whatever the umask; a folder that is not there lists nothing and gets no
// database.
TEST_F(HistoryIndexTest, TheDatabaseIsTheUsersAlone) {
    const mode_t before = ::umask(022);
    HistoryIndex index = HistoryIndex::forDataFolder();
    ASSERT_TRUE(index.refresh({}));
    while (index.indexText({}, std::chrono::milliseconds(1000))) {
    }
    // A reader keeps the companions there.
    HistoryMatcher matcher;
    ASSERT_TRUE(matcher.match(QStringLiteral("会话"), nullptr, {}, [](auto) {}));
    ::umask(before);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString path = databasePath() + QLatin1String(suffix);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }

    QDir(DataFolder::path()).removeRecursively();
    HistoryIndex none = HistoryIndex::forDataFolder();
    ASSERT_TRUE(none.refresh({}));
    EXPECT_TRUE(none.listed().isEmpty());
    EXPECT_FALSE(QDir(DataFolder::path()).exists());
}

// A database that cannot be written where it belongs (a folder stands at its
// name) moves to a private folder for the launch: the list and the search
// still work, and the folder is left as it was.
TEST_F(HistoryIndexTest, ADatabaseThatCannotBeWrittenMovesAside) {
    ASSERT_TRUE(QDir().mkpath(databasePath()));
    HistoryIndex index(sessionsPath(), databasePath());
    ASSERT_TRUE(index.refresh({}));
    while (index.indexText({}, std::chrono::milliseconds(1000))) {
    }
    EXPECT_EQ(index.listed().size(), 4);
    EXPECT_TRUE(QFileInfo(databasePath()).isDir());
    EXPECT_NE(HistoryDatabase::location(), databasePath());
    std::size_t found = 0;
    HistoryMatcher matcher;
    ASSERT_TRUE(matcher.match(QStringLiteral("第 2 句"), nullptr, {},
                              [&](std::vector<qint64> keys) { found += keys.size(); }));
    EXPECT_EQ(found, 4u);
}

} // namespace

namespace {

// Files whose size and modification time stay while their other stamps
// change, each checked by the running index and by the next launch: the
// list is handed over at once as it was, without reading a file; comparing
// the files' digests afterwards reads and indexes again only those whose
// bytes changed, hands their rows over, and leaves stamps that the next
// refresh takes as they are.
TEST_F(HistoryIndexTest, AFileWhoseOtherStampsAloneChangedIsComparedAfterTheList) {
    const auto keepTimes = [](const QString& path, const std::function<void()>& change) {
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        change();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const auto rewrite = [](HistoryIndexTest& t, int i, const char* from, const char* to) {
        const QString path = t.fileOf(i);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(bytes.contains(from));
        bytes.replace(from, to);
        // Written anew, as a restore from a backup does: another inode.
        ASSERT_TRUE(QFile::remove(path));
        writeFile(path, bytes);
    };
    struct Case {
        const char* name;
        std::function<void(HistoryIndexTest&)> change;
        int reindexed;
    };
    const std::vector<Case> cases = {
        {"permissions changed",
         [](HistoryIndexTest& t) {
             for (int i = 0; i < 4; ++i) {
                 ASSERT_TRUE(QFile::setPermissions(t.fileOf(i), QFile::ReadOwner));
                 ASSERT_TRUE(QFile::setPermissions(t.fileOf(i),
                                                   QFile::ReadOwner | QFile::WriteOwner));
             }
         },
         0},
        {"the folder copied, times kept",
         [](HistoryIndexTest&) {
             const QString copy = sessionsPath() + QStringLiteral(".copy");
             ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), sessionsPath(), copy}), 0);
             ASSERT_TRUE(QDir(sessionsPath()).removeRecursively());
             ASSERT_TRUE(QDir().rename(copy, sessionsPath()));
         },
         0},
        {"other bytes, the same text",
         [&](HistoryIndexTest& t) {
             keepTimes(t.fileOf(1), [&] { rewrite(t, 1, "\"language\": \"", "\"language\" :\""); });
         },
         1},
        {"another text of the same size",
         [&](HistoryIndexTest& t) {
             keepTimes(t.fileOf(2), [&] { rewrite(t, 2, "会话 2 第 0 句", "会话 2 第 9 句"); });
         },
         1},
    };
    for (const Case& c : cases) {
        for (const bool relaunch : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (relaunch ? ", at the next launch" : ""));
            SetUp();
            std::optional<HistoryIndex> index = HistoryIndex::forDataFolder();
            ASSERT_TRUE(index->refresh({}));
            while (index->indexText({}, std::chrono::milliseconds(1000))) {
            }
            const QList<HistoryEntry> before = index->listed();
            c.change(*this);
            if (relaunch) {
                index.emplace(HistoryIndex::forDataFolder());
            }
            FollowedList followed;
            ASSERT_TRUE(index->refresh({}, followed.publish()));
            if (relaunch) {
                EXPECT_EQ(followed.entries, before);
            }
            const int readBefore = index->filesRead();
            bool handedOver = false;
            while (index->verify({}, std::chrono::milliseconds(1000), [&](HistoryListChange change) {
                handedOver = true;
                followed.apply(change);
            })) {
            }
            EXPECT_EQ(index->textsReindexed(), c.reindexed);
            EXPECT_EQ(handedOver, c.reindexed > 0);
            EXPECT_LE(index->filesRead() - readBefore, 1);
            EXPECT_EQ(index->listed(), relaunch ? followed.entries : index->listed());
            EXPECT_EQ(withoutKeys(index->listed()), listedByReadingEverything());
            EXPECT_EQ(index->unindexed(), c.reindexed);

            HistoryIndex next = HistoryIndex::forDataFolder();
            ASSERT_TRUE(next.refresh({}));
            EXPECT_FALSE(next.verify({}, std::chrono::milliseconds(1000)));
            EXPECT_EQ(next.filesVerified(), 0);
        }
    }
}

// An index of the first schema (no digests, nor the fields of odd
// sessions) is kept: the list is there at once, having read only the file
// of the session whose kept text shows it may hold odd fields, each other
// file is compared once in the background with the text the index keeps,
// without being stored again, and a query only the kept fields answer finds
// its session.
TEST_F(HistoryIndexTest, AnIndexOfTheReleaseBeforeIsKept) {
    SavedSession odd = makeSession(8);
    odd.lines[1].text = QStringLiteral("两行\n之间");
    ASSERT_TRUE(SessionStore::save(odd));
    {
        HistoryIndex index = HistoryIndex::forDataFolder();
        ASSERT_TRUE(index.refresh({}));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "ALTER TABLE session DROP COLUMN digest; DROP TABLE session_fields; "
                           "DROP TABLE state; UPDATE session SET name = name; "
                           "PRAGMA user_version = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    HistoryIndex index = HistoryIndex::forDataFolder();
    FollowedList followed;
    ASSERT_TRUE(index.refresh({}, followed.publish()));
    EXPECT_EQ(index.filesRead(), 1);
    EXPECT_EQ(withoutKeys(followed.entries), listedByReadingEverything());
    while (index.verify({}, std::chrono::milliseconds(1000))) {
    }
    EXPECT_EQ(index.filesVerified(), 4);
    EXPECT_EQ(index.textsReindexed(), 0);
    while (index.indexText({}, std::chrono::milliseconds(1000))) {
    }
    std::vector<qint64> found;
    HistoryMatcher matcher;
    ASSERT_TRUE(matcher.match(QStringLiteral("两行\n之"), nullptr, {},
                              [&](std::vector<qint64> keys) { found.insert(found.end(), keys.begin(), keys.end()); }));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::find_if(followed.entries.begin(), followed.entries.end(),
                           [&](const HistoryEntry& e) { return e.key == found.front(); })
                  ->id,
              odd.id);
    HistoryIndex next = HistoryIndex::forDataFolder();
    ASSERT_TRUE(next.refresh({}));
    EXPECT_FALSE(next.verify({}, std::chrono::milliseconds(1000)));
}

// Once a long history went into the full-text indexes, they are merged,
// once; the search answers as before.
TEST_F(HistoryIndexTest, ALongFillIsMergedOnce) {
    for (int i = 0; i < HistoryIndex::mergeAfter; ++i) {
        ASSERT_TRUE(SessionStore::save(makeSession(100 + i, 1)));
    }
    HistoryIndex index = HistoryIndex::forDataFolder();
    ASSERT_TRUE(index.refresh({}));
    EXPECT_FALSE(index.optimize());
    while (index.indexText({}, std::chrono::milliseconds(1000))) {
    }
    EXPECT_TRUE(index.optimize());
    EXPECT_FALSE(index.optimize());
    std::size_t found = 0;
    HistoryMatcher matcher;
    ASSERT_TRUE(matcher.match(QStringLiteral("第 0 句"), nullptr, {},
                              [&](std::vector<qint64> keys) { found += keys.size(); }));
    EXPECT_EQ(found, std::size_t(HistoryIndex::mergeAfter) + 4);
}

} // namespace
