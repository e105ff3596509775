#include "data/HistoryIndex.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QThread>

#include <functional>

namespace {

QString sessionsPath() {
    return SessionStore::sessionsFolder();
}

QString cachePath() {
    return DataFolder::filePath(QStringLiteral("history-index.cbor"));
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
            entries.append(HistoryEntry::describe(*session, name, {}));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.date > b.date; });
    return entries;
}

// Entries without their stamps, which the reference cannot know.
QList<HistoryEntry> unstamped(QList<HistoryEntry> entries) {
    for (HistoryEntry& entry : entries) {
        entry.stamp = {};
    }
    return entries;
}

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
// that starts from the cache file (the next launch): either way the list is
// what reading every file gives, and only the files that changed are read
// (all of them at the launch after the cache itself was spoilt).
TEST_F(HistoryIndexTest, FollowsEveryChangeOfTheFolderReadingOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::function<void(HistoryIndexTest&)> change;
        int filesRead;        // by the running index
        int relaunchRead = 0; // by the next launch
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
        {"a corrupt index",
         [](HistoryIndexTest&) { writeFile(cachePath(), QByteArray("\xa3garbage", 8)); }, 0, 4},
        {"an index of another version",
         [](HistoryIndexTest&) {
             QFile cache(cachePath());
             ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
             QByteArray bytes = cache.readAll();
             cache.close();
             const int at = bytes.indexOf("version");
             ASSERT_GT(at, 0);
             bytes[at + 7] = char(0x02); // the small integer after the key
             writeFile(cachePath(), bytes);
         },
         0, 4},
        {"an index cut short",
         [](HistoryIndexTest&) {
             QFile cache(cachePath());
             ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
             ASSERT_TRUE(cache.resize(cache.size() / 2));
         },
         0, 4},
        {"an index that lies about a file",
         [](HistoryIndexTest& t) {
             // A stale record of a file that changed since: its old stamp no
             // longer fits, so the file is read, whatever the record says.
             ASSERT_TRUE(SessionStore::rename(t.sessions[2].id, QStringLiteral("新名")));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        HistoryIndex running = HistoryIndex::forDataFolder();
        ASSERT_TRUE(running.refresh({}).has_value());
        ASSERT_EQ(running.filesRead(), 4);
        ASSERT_TRUE(QFile::exists(cachePath()));
        c.change(*this);

        const int readBefore = running.filesRead();
        const auto followed = running.refresh({});
        ASSERT_TRUE(followed.has_value());
        EXPECT_EQ(unstamped(*followed), listedByReadingEverything());
        EXPECT_EQ(running.filesRead() - readBefore, c.filesRead);

        HistoryIndex relaunched = HistoryIndex::forDataFolder();
        const auto fromCache = relaunched.refresh({});
        ASSERT_TRUE(fromCache.has_value());
        EXPECT_EQ(*fromCache, *followed);
        EXPECT_EQ(relaunched.filesRead(), c.relaunchRead);
        // Whatever the cache was, it now describes every file as it is.
        HistoryIndex again = HistoryIndex::forDataFolder();
        ASSERT_TRUE(again.refresh({}).has_value());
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
    const auto listed = index.refresh({});
    ASSERT_TRUE(listed.has_value());
    QList<QUuid> expectedOrder;
    for (const SavedSession& session : SessionStore::loadAll()) {
        expectedOrder.append(session.id);
    }
    QList<QUuid> order;
    for (const HistoryEntry& entry : *listed) {
        order.append(entry.id);
    }
    EXPECT_EQ(order, expectedOrder);
    const HistoryEntry& twinEntry = *std::find_if(
        listed->begin(), listed->end(), [&](const HistoryEntry& e) { return e.id == twin.id; });
    EXPECT_EQ(twinEntry.displayTitle, QStringLiteral("同一时刻"));
    EXPECT_EQ(twinEntry.title, twin.title);
    EXPECT_EQ(listed->front().displayTitle, QStringLiteral("未命名会话"));
    EXPECT_EQ(listed->front().lineCount, 0);
    EXPECT_EQ(listed->front().termCount(), 0);
    EXPECT_EQ(listed->at(1).termNames, QStringList{QStringLiteral("Term3")});
    EXPECT_EQ(listed->at(1).lineCount, 3);
}

// What cannot be listed is left out and logged once while it stays as it is:
// a file that does not decode, a link to a folder, a folder, a link that
// leads nowhere, a file of another extension (not even looked at).
TEST_F(HistoryIndexTest, LogsEachFileItLeavesOutOnce) {
    writeFile(sessionsPath() + QStringLiteral("/broken.json"), QByteArray("{not json"));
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
        const auto listed = index.refresh({});
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(listed->size(), 4);
        ASSERT_TRUE(index.refresh({}).has_value());
        const QStringList lines = skippedLines(log.messages());
        ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
        const QString all = lines.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QStringLiteral("broken.json")));
        EXPECT_TRUE(all.contains(QStringLiteral("a link to a folder")));
        EXPECT_TRUE(all.contains(QStringLiteral("a folder.json - a folder")));
        EXPECT_TRUE(all.contains(QStringLiteral("a link that leads nowhere")));

        // Changed, a file is looked at (and, still broken, logged) again.
        writeFile(sessionsPath() + QStringLiteral("/broken.json"), QByteArray("{still not json"));
        ASSERT_TRUE(index.refresh({}).has_value());
        EXPECT_EQ(skippedLines(log.messages()).size(), 5);
    }
    // A new launch tells once more what it leaves out, without reading the
    // files the cache already knows it cannot list.
    LogCapture log("quillmere.data");
    HistoryIndex relaunched = HistoryIndex::forDataFolder();
    ASSERT_TRUE(relaunched.refresh({}).has_value());
    EXPECT_EQ(relaunched.filesRead(), 0);
    EXPECT_EQ(skippedLines(log.messages()).size(), 4);
}

// A stopped refresh gives no list; what it did not read, the next one reads.
TEST_F(HistoryIndexTest, AStoppedRefreshGivesNoList) {
    HistoryIndex index = HistoryIndex::forDataFolder();
    ASSERT_TRUE(index.refresh({}).has_value());
    ASSERT_TRUE(SessionStore::save(makeSession(70)));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(index.refresh(stop.get_token()).has_value());
    EXPECT_EQ(index.filesRead(), 4);
    const auto listed = index.refresh({});
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 5);
    EXPECT_EQ(index.filesRead(), 5);
}

// A folder that is not there lists nothing and writes no cache into a data
// folder that does not exist either.
TEST(HistoryIndex, NoFolderListsNothing) {
    QDir(DataFolder::path()).removeRecursively();
    HistoryIndex index = HistoryIndex::forDataFolder();
    const auto listed = index.refresh({});
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->isEmpty());
    EXPECT_FALSE(QDir(DataFolder::path()).exists());
}

// The cache reads back what was written, and of a cache from elsewhere
// keeps every record it can take whole: members it does not know are
// passed over, a record with a member of the wrong kind is dropped alone.
TEST(HistoryIndex, CacheKeepsWhatItCanTakeWhole) {
    HistoryIndex::Records records;
    const FileStamp stamp{.size = 10, .modifiedNs = 20, .changedNs = 30, .inode = 40};
    const SavedSession titled = [] {
        SavedSession s = makeSession(1);
        s.title = QStringLiteral("  ");
        return s;
    }();
    SavedSession bare = makeSession(2, 0);
    bare.terms.clear();
    records.insert(QStringLiteral("a.json"),
                   {.stamp = stamp, .entry = HistoryEntry::describe(titled, "a.json", stamp)});
    records.insert(QStringLiteral("b.json"),
                   {.stamp = stamp, .entry = HistoryEntry::describe(bare, "b.json", stamp)});
    records.insert(QStringLiteral("c.json"), {.stamp = stamp, .skipped = {QStringLiteral("why")}});
    const auto same = [](const HistoryIndex::Records& a, const HistoryIndex::Records& b) {
        ASSERT_EQ(a.size(), b.size());
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_TRUE(b.contains(it.key()));
            EXPECT_EQ(b[it.key()].stamp, it->stamp);
            EXPECT_EQ(b[it.key()].entry, it->entry);
            EXPECT_EQ(b[it.key()].skipped, it->skipped);
        }
    };
    const auto decoded = HistoryIndex::decodeCache(HistoryIndex::encodeCache(records));
    ASSERT_TRUE(decoded.has_value());
    same(*decoded, records);

    QCborMap root = QCborValue::fromCbor(HistoryIndex::encodeCache(records)).toMap();
    QCborArray files = root.value(QStringLiteral("files")).toArray();
    for (qsizetype i = 0; i < files.size(); ++i) {
        QCborMap file = files.at(i).toMap();
        file.insert(QStringLiteral("later"), QCborMap{{QStringLiteral("x"), QCborArray{1, 2}}});
        if (file.value(QStringLiteral("name")).toString() == QLatin1String("b.json")) {
            file.insert(QStringLiteral("lines"), QStringLiteral("three"));
        }
        files[i] = file;
    }
    files.append(QStringLiteral("not a file"));
    root.insert(QStringLiteral("files"), files);
    const auto lenient = HistoryIndex::decodeCache(root.toCborValue().toCbor());
    ASSERT_TRUE(lenient.has_value());
    records.remove(QStringLiteral("b.json"));
    same(*lenient, records);

    root.insert(QStringLiteral("files"), QStringLiteral("none"));
    QString why;
    EXPECT_FALSE(HistoryIndex::decodeCache(root.toCborValue().toCbor(), &why).has_value());
    EXPECT_EQ(why, QStringLiteral("no list of files"));
}

} // namespace
