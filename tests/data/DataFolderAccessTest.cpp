// The transcripts are the user's alone: under a wide umask the data folder
// and the folders in it are made 0700 and every file the program writes
// there 0600, and what an older version left open is tightened at start.
#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

void plant(const QString& path, mode_t mode) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

class DataFolderAccess : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(DataFolder::path()).removeRecursively();
        previousUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousUmask_);
        SessionStore::waitForDraftWrites();
        QDir(DataFolder::path()).removeRecursively();
    }

private:
    mode_t previousUmask_ = 022;
};

SavedSession oneLine() {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = QDateTime::fromString(QStringLiteral("2025-03-04T08:00:00Z"), Qt::ISODate);
    session.language = QStringLiteral("auto");
    session.source = QStringLiteral("系统音频");
    session.lines.append({QStringLiteral("你好"), session.date});
    return session;
}

} // namespace

TEST_F(DataFolderAccess, EveryWriterLeavesFilesTheOwnersAlone) {
    const SavedSession session = oneLine();
    ASSERT_TRUE(SessionStore::save(session));
    ASSERT_FALSE(SessionStore::saveDraft(session));
    UserTerms::ensureFile();

    EXPECT_EQ(modeOf(DataFolder::path()), 0700u);
    EXPECT_EQ(modeOf(SessionStore::sessionsFolder()), 0700u);
    EXPECT_EQ(modeOf(SessionStore::fileURL(session.id).value()), 0600u);
    EXPECT_EQ(modeOf(DataFolder::filePath(QStringLiteral("active_draft.json"))), 0600u);
    EXPECT_EQ(modeOf(UserTerms::filePath()), 0600u);

    // A file that was open before is closed by the next rewrite; an export
    // the user saves elsewhere keeps the umask's mode.
    const QString old = DataFolder::filePath(QStringLiteral("scene.txt"));
    plant(old, 0644);
    ASSERT_FALSE(AtomicFile::write(old, "new"));
    EXPECT_EQ(modeOf(old), 0600u);
    QTemporaryDir documents;
    const QString exported = documents.filePath(QStringLiteral("page.html"));
    ASSERT_FALSE(AtomicFile::write(exported, "<html>", AtomicFile::Access::UserDocument));
    EXPECT_EQ(modeOf(exported), 0644u);
}

TEST_F(DataFolderAccess, StartTightensWhatWasLeftOpenAndFollowsNoLink) {
    const QString root = DataFolder::path();
    plant(root + QStringLiteral("/session.log"), 0644);
    plant(root + QStringLiteral("/sessions/2025-03-04 09.00.00 A.json"), 0664);
    plant(root + QStringLiteral("/models/sensevoice/tokens.txt"), 0644);
    plant(root + QStringLiteral("/kept-read-only.txt"), 0400);
    for (const QString& folder :
         {root, root + QStringLiteral("/sessions"), root + QStringLiteral("/models"),
          root + QStringLiteral("/models/sensevoice")}) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    // terms.txt may be a link to the user's own list elsewhere: that file is
    // the user's business.
    QTemporaryDir elsewhere;
    const QString usersList = elsewhere.filePath(QStringLiteral("terms.txt"));
    plant(usersList, 0644);
    ASSERT_TRUE(QFile::link(usersList, root + QStringLiteral("/terms.txt")));

    // The folder and what is directly in it first, as the start does
    // before it reads anything; then the rest.
    EXPECT_EQ(DataFolder::tightenAccess(DataFolder::Depth::TopLevel), 4);
    EXPECT_EQ(modeOf(root + QStringLiteral("/sessions/2025-03-04 09.00.00 A.json")), 0664u);
    EXPECT_EQ(DataFolder::tightenAccess(DataFolder::Depth::Everything), 3);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/session.log")), 0600u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/sessions")), 0700u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/sessions/2025-03-04 09.00.00 A.json")), 0600u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/models/sensevoice/tokens.txt")), 0600u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/kept-read-only.txt")), 0400u) << "only taken away";
    EXPECT_EQ(modeOf(usersList), 0644u);
    EXPECT_EQ(DataFolder::tightenAccess(), 0) << "nothing left to do";
}
