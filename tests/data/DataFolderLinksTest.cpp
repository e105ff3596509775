// Nothing the program writes in its data folder goes through a symbolic link:
// a link under the name of one of its files, or in the place of one of its
// folders, leaves what it points to exactly as it was (and a link that leads
// nowhere creates nothing there). The program's own files replace the link;
// the user's own files (the term list, the scene) and the log refuse it.
#include "data/DataFolder.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryIndex.h"
#include "data/ScenePrompt.h"
#include "data/SessionLog.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

SavedSession aSession() {
    SavedSession s;
    s.id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a71-b2c3d4e5f607"));
    s.date = QDateTime::fromString(QStringLiteral("2025-03-04T08:05:03Z"), Qt::ISODate);
    s.language = QStringLiteral("auto");
    s.source = QStringLiteral("系统音频");
    s.lines.append({QStringLiteral("第一句"), s.date});
    return s;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct stat lstatOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        info.st_mode = 0;
    }
    return info;
}

void plantFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
}

// The data folder starts empty, and nothing of a test's links is left.
class DataFolderLinks : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        SessionStore::waitForDraftWrites();
        clear();
    }
    static void clear() {
        // A link in the data folder's place is removed itself, never emptied.
        if (QFileInfo(DataFolder::path()).isSymLink()) {
            QFile::remove(DataFolder::path());
        }
        QDir(DataFolder::path()).removeRecursively();
    }
    QTemporaryDir outside;
};

enum class Meets {
    Replaced, // the program's own file takes the link's place
    Refused,  // the link stays, and nothing is written
};

struct Writer {
    QString name; // inside the data folder
    Meets meets;
    std::function<void()> write;
    // Named on standard error once over two writes (the log, and a link
    // that is replaced), or at each refused save.
    bool toldOnce;
};

std::vector<Writer> writers() {
    const auto refresh = [] { EXPECT_TRUE(HistoryIndex::forDataFolder().refresh({})); };
    return {
        {QStringLiteral("session.log"), Meets::Refused,
         [] { sessionLog(QStringLiteral("captured: 你好")); }, true},
        {QStringLiteral("terms.txt"), Meets::Refused,
         [] {
             UserTerms::ensureFile();
             const auto saved = UserTerms::save({QStringLiteral("Kafka")});
             ASSERT_FALSE(saved);
             EXPECT_EQ(saved.error().reason, UserTextFile::Refusal::Reason::Link);
             EXPECT_EQ(saved.error().whyNotWritten(),
                       QStringLiteral("terms.txt 是符号链接，为免写到链接所指之处未写入该文件"));
         },
         false},
        {QStringLiteral("scene.txt"), Meets::Refused,
         [] {
             ScenePrompt::ensureFile();
             EXPECT_FALSE(ScenePrompt::save(QStringLiteral("评审")));
         },
         false},
        {QStringLiteral("active_draft.json"), Meets::Replaced,
         [] { EXPECT_EQ(SessionStore::saveDraft(aSession()), std::nullopt); }, true},
        {QStringLiteral("sessions/") + SessionStore::fileName(aSession()), Meets::Replaced,
         [] { EXPECT_TRUE(SessionStore::save(aSession())); }, true},
        {QStringLiteral("history-index.db"), Meets::Replaced, refresh, true},
        {QStringLiteral("history-index.db-wal"), Meets::Replaced, refresh, true},
    };
}

TEST_F(DataFolderLinks, NoFileIsWrittenThroughALinkUnderItsName) {
    const QByteArray kept = "the user's own file\n";
    for (const Writer& writer : writers()) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(writer.name.toStdString() + (dangling ? " (link to nothing)" : ""));
            clear();
            ASSERT_TRUE(DataFolder::ensureExists());
            // The log names a link once until it writes a line again.
            sessionLog(QStringLiteral("before"));
            QFile::remove(DataFolder::filePath(QStringLiteral("session.log")));
            const QString target = outside.filePath(QFileInfo(writer.name).fileName());
            QFile::remove(target);
            if (!dangling) {
                plantFile(target, kept);
            }
            const QString path = DataFolder::filePath(writer.name);
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_TRUE(QFile::link(target, path));

            LogCapture log("quillmere.data");
            writer.write();
            writer.write();

            if (dangling) {
                EXPECT_FALSE(QFileInfo::exists(target)) << "created where the link led";
            } else {
                EXPECT_EQ(bytesOf(target), kept);
                EXPECT_EQ(lstatOf(target).st_mode & 07777, 0644u);
            }
            const struct stat now = lstatOf(path);
            if (writer.meets == Meets::Refused) {
                EXPECT_TRUE(S_ISLNK(now.st_mode));
            } else if (now.st_mode != 0) { // the index's journal may be gone after use
                EXPECT_TRUE(S_ISREG(now.st_mode)) << std::oct << now.st_mode;
                EXPECT_EQ(now.st_mode & 07777, 0600u);
                EXPECT_GT(now.st_size, 0);
            }
            const qsizetype told = log.messages().filter(QFileInfo(path).fileName()).size();
            EXPECT_TRUE(writer.toldOnce ? told == 1 : told >= 2)
                << told << " lines:\n"
                << log.messages().join('\n').toStdString();
        }
    }
}

// A link in the place of the history's folder takes no transcript elsewhere:
// saving, renaming and removing refuse it and say why.
TEST_F(DataFolderLinks, ALinkInPlaceOfTheSessionsFolderIsNotWrittenThrough) {
    const SavedSession session = aSession();
    const QString elsewhere = outside.filePath(QStringLiteral("sessions"));
    const QString listed = elsewhere + QLatin1Char('/') + SessionStore::fileName(session);
    plantFile(listed, session.encode(true));
    ASSERT_TRUE(DataFolder::ensureExists());
    ASSERT_TRUE(QFile::link(elsewhere, SessionStore::sessionsFolder()));

    LogCapture log("quillmere.data");
    SavedSession changed = session;
    changed.lines.append({QStringLiteral("第二句"), session.date.addSecs(5)});
    EXPECT_FALSE(SessionStore::save(changed));
    EXPECT_FALSE(SessionStore::rename(session.id, QStringLiteral("新标题")));
    EXPECT_FALSE(SessionStore::remove(session.id));
    // The draft cannot go into the history either: it is kept aside, whole.
    ASSERT_FALSE(SessionStore::saveDraft(changed));
    const SessionStore::DraftRecovery recovery = SessionStore::recoverDraft();
    EXPECT_TRUE(recovery.recovered.isEmpty());
    EXPECT_TRUE(recovery.keptAs.has_value());
    EXPECT_TRUE(recovery.keptReason.contains(QStringLiteral("是符号链接")))
        << recovery.keptReason.toStdString();

    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{SessionStore::fileName(session)});
    EXPECT_EQ(bytesOf(listed), session.encode(true));
    EXPECT_TRUE(QFileInfo(SessionStore::sessionsFolder()).isSymLink());
    EXPECT_TRUE(log.messages().join('\n').contains(SessionStore::sessionsFolder() +
                                                   QStringLiteral(" 是符号链接")))
        << log.messages().join('\n').toStdString();
}

// Where the data folder itself stands is the user's choice: a link to it is
// followed like any path, and every file, the index included, is written in
// the folder it leads to, not in a stand-in.
TEST_F(DataFolderLinks, ADataFolderThatIsItselfALinkIsUsedWhereItLeads) {
    const QString real = outside.filePath(QStringLiteral("Quillmere"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(DataFolder::path()).path()));
    ASSERT_TRUE(QFile::link(real, DataFolder::path()));

    sessionLog(QStringLiteral("capture started (system)"));
    EXPECT_TRUE(UserTerms::save({QStringLiteral("Kafka")}));
    EXPECT_TRUE(SessionStore::save(aSession()));
    EXPECT_EQ(SessionStore::saveDraft(aSession()), std::nullopt);
    EXPECT_TRUE(HistoryIndex::forDataFolder().refresh({}));
    EXPECT_EQ(HistoryDatabase::location(), HistoryDatabase::defaultPath());

    for (const char* name :
         {"session.log", "terms.txt", "active_draft.json", "history-index.db", "sessions"}) {
        EXPECT_TRUE(QFileInfo::exists(real + QLatin1Char('/') + QLatin1String(name))) << name;
    }
    EXPECT_EQ(SessionStore::loadAll(), QList<SavedSession>{aSession()});
}

} // namespace
