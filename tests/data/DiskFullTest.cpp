// A full disk on a real (small) file system: writes fail naming the full
// disk and leave the old file whole, and a leftover draft that the history
// cannot take is kept aside, never written over by the next session's
// draft, and archived by a launch that finds room again.
#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "support/SmallFilesystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

SavedSession sessionOf(int lines) {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = QDateTime::fromString(QStringLiteral("2025-03-04T08:00:00Z"), Qt::ISODate);
    session.language = QStringLiteral("zh");
    session.source = QStringLiteral("系统音频");
    for (int i = 0; i < lines; ++i) {
        session.lines.append({QStringLiteral("第 %1 句").arg(i + 1), session.date.addSecs(i)});
    }
    return session;
}

// Fills the file system with one file until a write fails.
void fill(const QString& path) {
    QFile ballast(path);
    ASSERT_TRUE(ballast.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(64 * 1024, 'b');
    while (ballast.write(block) == block.size()) {
    }
    ballast.write(block.first(512));
    ballast.write(block.first(1));
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DiskFull, ALeftoverDraftIsKeptAsideUntilTheHistoryCanTakeIt) {
    if (!SmallFilesystem::inside()) {
        SMALL_FILESYSTEM_RERUN(1024);
    }
    qputenv("XDG_DATA_HOME", (SmallFilesystem::path() + QStringLiteral("/data")).toUtf8());
    const QString draft = DataFolder::filePath(QStringLiteral("active_draft.json"));

    // The first session's draft was written while there was room; then the
    // disk filled up.
    const SavedSession first = sessionOf(10);
    ASSERT_FALSE(SessionStore::saveDraft(first));
    const QByteArray firstDraft = bytesOf(draft);
    fill(SmallFilesystem::path() + QStringLiteral("/ballast"));

    EXPECT_EQ(AtomicFile::write(draft, QByteArray(8192, 'x')), QStringLiteral("磁盘空间已满"));
    EXPECT_EQ(bytesOf(draft), firstDraft) << "a failed write leaves the old file whole";

    // A launch while the disk is full cannot archive it: it moves aside.
    const SessionStore::DraftRecovery full = SessionStore::recoverDraft();
    EXPECT_TRUE(full.recovered.isEmpty());
    ASSERT_TRUE(full.keptAs.has_value());
    EXPECT_EQ(full.keptLines, 10);
    EXPECT_EQ(full.keptReason, QStringLiteral("磁盘空间已满"));
    const QString kept = DataFolder::filePath(*full.keptAs);
    EXPECT_EQ(bytesOf(kept), firstDraft);
    EXPECT_FALSE(QFile::exists(draft));

    // The next session's draft takes the draft's name, never the kept one.
    const SavedSession second = sessionOf(2);
    EXPECT_EQ(SessionStore::saveDraft(second), QStringLiteral("磁盘空间已满"));
    EXPECT_EQ(bytesOf(kept), firstDraft);

    // Room again: the next launch takes the kept draft into the history.
    ASSERT_TRUE(QFile::remove(SmallFilesystem::path() + QStringLiteral("/ballast")));
    ASSERT_FALSE(SessionStore::saveDraft(second));
    const SessionStore::DraftRecovery roomy = SessionStore::recoverDraft();
    ASSERT_EQ(roomy.recovered.size(), 2);
    EXPECT_EQ(roomy.recovered[0], first);
    EXPECT_EQ(roomy.recovered[1], second);
    EXPECT_FALSE(roomy.keptAs);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(draft));
    EXPECT_EQ(SessionStore::loadAll().size(), 2);
}
