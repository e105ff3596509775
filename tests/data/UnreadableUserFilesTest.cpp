// terms.txt and scene.txt belong to the user. One that cannot be read as the
// program expects (another encoding, too large, no file at all) is reported
// as refused, not as empty, and no save writes over it; the program's own
// files are never written over what is no regular file either.
#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/ScenePrompt.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"
#include "support/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using Reason = UserTextFile::Refusal::Reason;
using UserTextFile::Status;
using namespace UnreadableFiles;

QString dataPath(const QString& name) {
    return DataFolder::filePath(name);
}

SavedSession aSession() {
    SavedSession s;
    s.id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a71-b2c3d4e5f607"));
    s.date = QDateTime::fromString(QStringLiteral("2025-03-04T08:05:03Z"), Qt::ISODate);
    s.language = QStringLiteral("auto");
    s.lines.append({QStringLiteral("hello"), s.date});
    return s;
}

class UnreadableUserFilesTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(DataFolder::path()).removeRecursively(); }
    void TearDown() override {
        SessionStore::waitForDraftWrites();
        QDir(DataFolder::path()).removeRecursively();
    }
};

TEST_F(UnreadableUserFilesTest, EachIsRefusedByReadAndLeftAsItIsBySave) {
    QStringList missing;
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        QDir(DataFolder::path()).removeRecursively();
        if (!kind.plant(UserTerms::filePath(), UserTerms::maxFileBytes) ||
            !kind.plant(ScenePrompt::filePath(), ScenePrompt::maxFileBytes)) {
            missing.append(QString::fromLatin1(kind.name));
            continue;
        }
        const Snapshot termsBefore = snapshot(UserTerms::filePath());
        const Snapshot sceneBefore = snapshot(ScenePrompt::filePath());

        const auto terms = UserTerms::read();
        EXPECT_EQ(terms.status, Status::Refused);
        ASSERT_TRUE(terms.refusal);
        EXPECT_EQ(terms.refusal->reason, kind.reason);
        EXPECT_EQ(terms.refusal->fileName, QStringLiteral("terms.txt"));
        EXPECT_TRUE(terms.refusal->description().startsWith(QStringLiteral("terms.txt ")))
            << terms.refusal->description().toStdString();
        const auto scene = ScenePrompt::read();
        EXPECT_EQ(scene.status, Status::Refused);
        ASSERT_TRUE(scene.refusal);
        EXPECT_EQ(scene.refusal->reason, kind.reason);

        // The start-up order first, then the writers.
        UserTerms::ensureFile();
        ScenePrompt::ensureFile();
        const auto savedTerms = UserTerms::save({QStringLiteral("Flink")});
        ASSERT_FALSE(savedTerms);
        EXPECT_EQ(savedTerms.error(), *terms.refusal);
        EXPECT_TRUE(savedTerms.error().whyNotWritten().contains(QStringLiteral("为免覆盖")));
        const auto savedScene = ScenePrompt::save(QStringLiteral("云原生评审"));
        ASSERT_FALSE(savedScene);
        EXPECT_EQ(savedScene.error(), *scene.refusal);

        EXPECT_EQ(snapshot(UserTerms::filePath()), termsBefore);
        EXPECT_EQ(snapshot(ScenePrompt::filePath()), sceneBefore);
    }
    if (!missing.isEmpty()) {
        GTEST_SKIP() << "cannot make here: " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(UnreadableUserFilesTest, TheProgramsOwnFilesAreNotWrittenOverWhatIsNoRegularFile) {
    const QString draft = dataPath(QStringLiteral("active_draft.json"));
    QStringList missing;
    for (const Kind& kind : kinds()) {
        if (kind.reason != Reason::NotRegular) {
            continue;
        }
        SCOPED_TRACE(kind.name);
        QDir(DataFolder::path()).removeRecursively();
        if (!kind.plant(draft, 0)) {
            missing.append(QString::fromLatin1(kind.name));
            continue;
        }
        const Snapshot before = snapshot(draft);
        SessionStore::saveDraft(aSession());
        EXPECT_EQ(snapshot(draft), before);
        EXPECT_TRUE(AtomicFile::write(draft, "{}").has_value());
        EXPECT_EQ(snapshot(draft), before);
    }
    if (!missing.isEmpty()) {
        GTEST_SKIP() << "cannot make here: " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

// A list kept elsewhere and linked here is the user's: it is read, and a
// save says why it did not go through the link instead of writing there or
// breaking the link.
TEST_F(UnreadableUserFilesTest, ALinkToARegularFileIsReadButNotWrittenThrough) {
    const QString kept = dataPath(QStringLiteral("dotfiles/terms.txt"));
    ASSERT_TRUE(writeBytes(kept, "Kafka\n"));
    ASSERT_TRUE(linkTo(kept, UserTerms::filePath()));
    EXPECT_EQ(UserTerms::read().value, QStringList{QStringLiteral("Kafka")});

    const auto saved = UserTerms::save({QStringLiteral("Kafka"), QStringLiteral("Flink")});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().reason, Reason::Link);
    EXPECT_EQ(QFileInfo(UserTerms::filePath()).symLinkTarget(), kept);
    EXPECT_EQ(readBytes(kept), "Kafka\n");
    EXPECT_EQ(UserTerms::load(), QStringList{QStringLiteral("Kafka")});
}

TEST_F(UnreadableUserFilesTest, AMissingFileIsNoRefusalAndASaveCreatesIt) {
    EXPECT_EQ(UserTerms::read().status, Status::Missing);
    EXPECT_FALSE(UserTerms::read().refusal);
    EXPECT_EQ(ScenePrompt::read().status, Status::Missing);
    ASSERT_TRUE(UserTerms::save({QStringLiteral("Kafka")}));
    ASSERT_TRUE(ScenePrompt::save(QStringLiteral("评审")));
    EXPECT_EQ(UserTerms::read().status, Status::Read);
    EXPECT_EQ(ScenePrompt::read().value, QStringLiteral("评审"));
}

TEST_F(UnreadableUserFilesTest, AFailedWriteIsToldApartFromARefusalAndKeepsTheFile) {
    ASSERT_TRUE(UserTerms::save({QStringLiteral("Kafka")}));
    const QByteArray before = readBytes(UserTerms::filePath());
    // A file size limit fails the write even for root, who passes every
    // permission check.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const auto saved = UserTerms::save({QStringLiteral("Kafka"), QStringLiteral("Flink")});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().reason, Reason::WriteFailed);
    EXPECT_EQ(saved.error().whyNotWritten(),
              QStringLiteral("无法写入 terms.txt，请检查磁盘空间或权限"));
    EXPECT_EQ(readBytes(UserTerms::filePath()), before);
}

// A byte-order mark at the start of the file is the file's (some editors
// write one) and no part of the first term; U+FEFF that starts a term or the
// scene text is text like any other and survives a save and a load.
TEST_F(UnreadableUserFilesTest, AByteOrderMarkBelongsToTheFileNotToItsFirstTerm) {
    ASSERT_TRUE(writeBytes(UserTerms::filePath(),
                           "\xEF\xBB\xBFKafka <= \xE5\x8D\xA1\xE5\xA4\xAB\xE5\x8D\xA1\n"));
    EXPECT_EQ(UserTerms::load(), QStringList{QStringLiteral("Kafka <= 卡夫卡")});
    ASSERT_TRUE(writeBytes(ScenePrompt::filePath(), "\xEF\xBB\xBF评审\n"));
    EXPECT_EQ(ScenePrompt::load(), QStringLiteral("评审"));

    const QString term = QStringLiteral("\uFEFFKafka");
    ASSERT_TRUE(UserTerms::save({term, QStringLiteral("Flink")}));
    EXPECT_EQ(UserTerms::load(), (QStringList{term, QStringLiteral("Flink")}));
    const QString scene = QStringLiteral("\uFEFF评审");
    ASSERT_TRUE(ScenePrompt::save(scene));
    EXPECT_EQ(ScenePrompt::load(), scene);
}

} // namespace
