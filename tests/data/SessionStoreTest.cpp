#include "data/SessionStore.h"
#include "data/DataFolder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <ctime>
#include <functional>

namespace {

QString sessionsPath() {
    return DataFolder::filePath(QStringLiteral("sessions"));
}

QString draftPath() {
    return DataFolder::filePath(QStringLiteral("active_draft.json"));
}

SavedSession makeSession(const char* id, const char* utcDate, int lineCount = 1) {
    SavedSession s;
    s.id = QUuid::fromString(QString::fromLatin1(id));
    s.date = QDateTime::fromString(QString::fromLatin1(utcDate), Qt::ISODate);
    s.language = QStringLiteral("auto");
    s.source = QStringLiteral("系统音频");
    for (int i = 0; i < lineCount; ++i) {
        s.lines.append({QStringLiteral("line %1").arg(i), s.date.addSecs(i)});
    }
    return s;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList sessionFiles() {
    return QDir(sessionsPath()).entryList(QDir::Files, QDir::Name);
}

class SessionStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // File names carry the local time; UTC+1 in March.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void SetUp() override { QDir(DataFolder::path()).removeRecursively(); }
    void TearDown() override {
        SessionStore::waitForDraftWrites();
        QDir(DataFolder::path()).removeRecursively();
    }
};

constexpr const char* idA = "6f1c2a3b-4d5e-4f60-8a71-b2c3d4e5f607";
constexpr const char* idB = "9d8c7b6a-5e4f-4a3b-9c2d-1e0f9a8b7c6d";

} // namespace

TEST_F(SessionStoreTest, NamesTheFileAfterTheLocalStartTimeAndUpperCaseId) {
    const SavedSession s = makeSession(idA, "2025-03-04T08:05:03Z");
    EXPECT_EQ(SessionStore::fileName(s),
              QStringLiteral("2025-03-04 09.05.03 6F1C2A3B-4D5E-4F60-8A71-B2C3D4E5F607.json"));
    ASSERT_TRUE(SessionStore::save(s));
    EXPECT_EQ(sessionFiles(), QStringList{SessionStore::fileName(s)});
    const QByteArray bytes = readFile(sessionsPath() + QLatin1Char('/') + sessionFiles()[0]);
    EXPECT_TRUE(bytes.contains("\n")); // indented
    EXPECT_FALSE(bytes.contains("\"title\""));
    EXPECT_EQ(SessionStore::loadAll(), QList<SavedSession>{s});
}

TEST_F(SessionStoreTest, ListsReadableSessionsNewestFirstAndSkipsTheRest) {
    const SavedSession older = makeSession(idA, "2025-03-04T08:00:00Z");
    const SavedSession newer = makeSession(idB, "2025-03-05T08:00:00Z");
    ASSERT_TRUE(SessionStore::save(older));
    ASSERT_TRUE(SessionStore::save(newer));
    // Same date as `older`; its name sorts first, and a stable sort keeps it so.
    SavedSession twin = makeSession("00000000-1111-4222-8333-444444444444", "2025-03-04T08:00:00Z");
    ASSERT_TRUE(SessionStore::save(twin));

    QJsonObject wrongType = older.toJson();
    wrongType[QStringLiteral("id")] = QStringLiteral("11111111-2222-4333-8444-555555555555");
    wrongType[QStringLiteral("lines")] = QStringLiteral("oops");
    writeFile(sessionsPath() + QStringLiteral("/wrong type.json"),
              QJsonDocument(wrongType).toJson());
    writeFile(sessionsPath() + QStringLiteral("/garbage.json"), "{not json");
    writeFile(sessionsPath() + QStringLiteral("/other.txt"), older.encode(true));
    writeFile(sessionsPath() + QStringLiteral("/upper.JSON"), newer.encode(true));

    EXPECT_EQ(SessionStore::loadAll(), (QList<SavedSession>{newer, twin, older}));
}

TEST_F(SessionStoreTest, MissingFolderListsNothing) {
    EXPECT_TRUE(SessionStore::loadAll().isEmpty());
    EXPECT_FALSE(SessionStore::fileURL(QUuid::fromString(QString::fromLatin1(idA))));
    EXPECT_FALSE(SessionStore::remove(QUuid::fromString(QString::fromLatin1(idA))));
    EXPECT_FALSE(SessionStore::rename(QUuid::fromString(QString::fromLatin1(idA)), "x"));
}

TEST_F(SessionStoreTest, FindsAHandRenamedFileByTheIdPrefix) {
    SavedSession s = makeSession(idA, "2025-03-04T08:00:00Z");
    // A decoy whose name also holds the prefix but whose content is another
    // session must not be taken.
    writeFile(sessionsPath() + QStringLiteral("/6F1C decoy.json"),
              makeSession(idB, "2025-03-04T08:00:00Z").encode(true));
    const QString renamed = sessionsPath() + QStringLiteral("/meeting 6f1c.json");
    writeFile(renamed, s.encode(true));
    EXPECT_EQ(SessionStore::fileURL(s.id), renamed);

    // Saving and renaming rewrite that same file, keeping its name.
    s.lines.append({QStringLiteral("more"), s.date.addSecs(60)});
    ASSERT_TRUE(SessionStore::save(s));
    auto titled = SessionStore::rename(s.id, QStringLiteral("  周会  "));
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title, QStringLiteral("周会"));
    EXPECT_EQ(sessionFiles().size(), 2);
    EXPECT_EQ(SavedSession::decode(readFile(renamed)).value(), *titled);
    // A blank title removes the member.
    ASSERT_TRUE(SessionStore::rename(s.id, QStringLiteral(" \n")));
    EXPECT_FALSE(readFile(renamed).contains("\"title\""));
    EXPECT_EQ(SavedSession::decode(readFile(renamed)).value(), s);

    // A name without the prefix is not found by id; a save then adds a
    // second file, and the listing shows both.
    ASSERT_TRUE(QFile::rename(renamed, sessionsPath() + QStringLiteral("/meeting.json")));
    EXPECT_FALSE(SessionStore::fileURL(s.id));
    ASSERT_TRUE(SessionStore::save(s));
    EXPECT_EQ(sessionFiles().size(), 3);
    EXPECT_EQ(SessionStore::loadAll().count(s), 2);

    EXPECT_TRUE(SessionStore::remove(s.id));
    EXPECT_FALSE(SessionStore::remove(s.id));
    EXPECT_EQ(sessionFiles().size(), 2);
}

TEST_F(SessionStoreTest, SaveFailureKeepsTheOldFileAndReportsFalse) {
    const SavedSession s = makeSession(idA, "2025-03-04T08:00:00Z");
    ASSERT_TRUE(SessionStore::save(s));
    // A file where the folder should be: the folder cannot be made.
    QDir(sessionsPath()).removeRecursively();
    writeFile(sessionsPath(), "not a folder");
    EXPECT_FALSE(SessionStore::save(s));
    EXPECT_TRUE(SessionStore::loadAll().isEmpty());
}

// A failed write of a history file or of the draft leaves one system-log
// line naming what failed; the other operations report failure by their
// results alone and log nothing.
TEST_F(SessionStoreTest, FailedWritesLogOneLineEachTheRestOnlyReport) {
    const SavedSession s = makeSession(idA, "2025-03-04T08:00:00Z");
    const QString prefix = QStringLiteral("SessionStore save failed: ");
    const QString draftPrefix = QStringLiteral("SessionStore saveDraft failed: ");
    LogCapture log("quillmere.data");
    const auto logged = [&](qsizetype from) { return log.messages().mid(from); };

    // The history folder cannot be made: a file holds its name.
    writeFile(sessionsPath(), "not a folder");
    EXPECT_FALSE(SessionStore::save(s));
    EXPECT_EQ(logged(0), QStringList{prefix + QStringLiteral("无法创建文件夹 ") + sessionsPath()});

    // The history file cannot be written: a folder holds its name.
    QFile::remove(sessionsPath());
    ASSERT_TRUE(QDir().mkpath(sessionsPath() + QLatin1Char('/') + SessionStore::fileName(s)));
    EXPECT_FALSE(SessionStore::save(s));
    QStringList lines = logged(1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(prefix));
    EXPECT_GT(lines[0].size(), prefix.size()) << "the reason is missing";

    // Failures that are only results: nothing to rename or remove, a file
    // that does not decode, an unreadable listing entry.
    writeFile(sessionsPath() + QStringLiteral("/2025-03-04 09.00.00 ") +
                  QString::fromLatin1(idB).toUpper() + QStringLiteral(".json"),
              "{\"id\": 1}");
    EXPECT_FALSE(SessionStore::rename(s.id, QStringLiteral("t")));
    EXPECT_FALSE(
        SessionStore::rename(QUuid::fromString(QString::fromLatin1(idB)), QStringLiteral("t")));
    EXPECT_FALSE(SessionStore::remove(s.id));
    EXPECT_TRUE(SessionStore::loadAll().isEmpty());
    EXPECT_EQ(logged(2), QStringList());

    // The draft cannot be written: a folder holds its name.
    ASSERT_TRUE(QDir().mkpath(draftPath()));
    SessionStore::saveDraft(s);
    lines = logged(2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(draftPrefix));
    EXPECT_GT(lines[0].size(), draftPrefix.size()) << "the reason is missing";

    // The data folder itself cannot be made: a file holds its name.
    QDir(DataFolder::path()).removeRecursively();
    writeFile(DataFolder::path(), "not a folder");
    SessionStore::saveDraft(s);
    EXPECT_EQ(logged(3),
              QStringList{draftPrefix + QStringLiteral("无法创建文件夹 ") + DataFolder::path()});
    QFile::remove(DataFolder::path());
}

TEST_F(SessionStoreTest, DraftIsCompactAndAnEmptySessionRemovesIt) {
    SessionStore::saveDraft(makeSession(idA, "2025-03-04T08:00:00Z"));
    const QByteArray bytes = readFile(draftPath());
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(SavedSession::decode(bytes).value(), makeSession(idA, "2025-03-04T08:00:00Z"));

    SessionStore::saveDraft(makeSession(idA, "2025-03-04T08:00:00Z", 0));
    EXPECT_FALSE(QFile::exists(draftPath()));
}

TEST_F(SessionStoreTest, ClearingTheDraftSupersedesEveryQueuedWrite) {
    // Many large writes queued ahead of the removal: the removal runs after
    // them all, so none can bring the draft back.
    for (int round = 0; round < 5; ++round) {
        for (int i = 1; i <= 40; ++i) {
            SessionStore::scheduleDraftSave(makeSession(idA, "2025-03-04T08:00:00Z", 50 * i));
        }
        SessionStore::clearDraft();
        SessionStore::waitForDraftWrites();
        EXPECT_FALSE(QFile::exists(draftPath())) << "round " << round;
    }
    // A write scheduled after the removal holds, and the last one wins.
    SessionStore::scheduleDraftSave(makeSession(idA, "2025-03-04T08:00:00Z", 3));
    SessionStore::scheduleDraftSave(makeSession(idB, "2025-03-04T08:00:00Z", 2));
    SessionStore::waitForDraftWrites();
    EXPECT_EQ(SavedSession::decode(readFile(draftPath())).value(),
              makeSession(idB, "2025-03-04T08:00:00Z", 2));
}

TEST_F(SessionStoreTest, RecoversADraftIntoTheHistory) {
    EXPECT_EQ(SessionStore::recoverDraft().recovered, QList<SavedSession>{});

    const SavedSession s = makeSession(idA, "2025-03-04T08:00:00Z", 2);
    SessionStore::saveDraft(s);
    EXPECT_EQ(SessionStore::recoverDraft().recovered, QList<SavedSession>{s});
    EXPECT_FALSE(QFile::exists(draftPath()));
    EXPECT_EQ(SessionStore::loadAll(), QList<SavedSession>{s});

    // An empty draft is removed without entering the history.
    writeFile(draftPath(), makeSession(idB, "2025-03-04T08:00:00Z", 0).encode(false));
    const SessionStore::DraftRecovery empty = SessionStore::recoverDraft();
    EXPECT_TRUE(empty.recovered.isEmpty());
    EXPECT_FALSE(empty.keptAs);
    EXPECT_FALSE(QFile::exists(draftPath()));
}

TEST_F(SessionStoreTest, ADraftThatCannotBeRecoveredIsKeptAsideNeverWrittenOver) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool readable; // its lines are known and a later launch archives it
        const char* reason;
    };
    const SavedSession leftover = makeSession(idB, "2025-03-04T08:00:00Z", 3);
    const Case cases[] = {
        {"a truncated draft", [&] { writeFile(draftPath(), leftover.encode(false).first(40)); },
         false, "无法读取"},
        {"a draft of another shape", [] { writeFile(draftPath(), "{\"id\": 1}"); }, false,
         "无法读取"},
        {"a sessions path that is a file",
         [&] {
             writeFile(draftPath(), leftover.encode(false));
             writeFile(sessionsPath(), "not a folder");
         },
         true, "无法创建文件夹"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(DataFolder::path()).removeRecursively();
        c.plant();
        const QByteArray planted = readFile(draftPath());

        const SessionStore::DraftRecovery launch = SessionStore::recoverDraft();
        EXPECT_TRUE(launch.recovered.isEmpty());
        ASSERT_TRUE(launch.keptAs.has_value());
        EXPECT_TRUE(launch.keptReason.startsWith(QString::fromUtf8(c.reason)))
            << launch.keptReason.toStdString();
        EXPECT_EQ(launch.keptLines.has_value(), c.readable);
        EXPECT_FALSE(launch.draftSlotHeld);
        const QString kept = DataFolder::filePath(*launch.keptAs);

        // This session's autosave and its removal at archive time go where
        // the draft was; the kept file stays as it was.
        ASSERT_FALSE(SessionStore::saveDraft(makeSession(idA, "2025-03-05T08:00:00Z", 1)));
        SessionStore::clearDraft();
        SessionStore::waitForDraftWrites();
        EXPECT_EQ(readFile(kept), planted);

        // A later launch that can store it takes a readable one into the
        // history; an unreadable one stays kept.
        QFile::remove(sessionsPath());
        const SessionStore::DraftRecovery later = SessionStore::recoverDraft();
        EXPECT_EQ(later.recovered.size(), c.readable ? 1 : 0);
        EXPECT_EQ(QFile::exists(kept), !c.readable);
        if (c.readable) {
            EXPECT_EQ(SessionStore::loadAll(), QList<SavedSession>{leftover});
        }
    }
}
