// A draft that a launch cannot take into the history is kept aside, named
// in a notice that stays, and never written over by the next session's
// autosave; a full disk is named as such and loses none of the lines that
// were on disk.
#include "AppStateTestAccess.h"
#include "CoreTestSupport.h"

#include "support/SmallFilesystem.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

using Phase = StateEnums::Phase;

void autosave(AppState& state, const QStringList& lines) {
    appendLines(state, lines);
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    state.saveDraftIfDirty();
    SessionStore::waitForDraftWrites();
    QCoreApplication::processEvents();
}

void startRecording(AppState& state) {
    state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    ASSERT_TRUE(waitFor(state.start()));
    ASSERT_EQ(state.session()->phase(), Phase::Running);
}

QStringList numbered(int from, int count) {
    QStringList lines;
    for (int i = from; i < from + count; ++i) {
        lines.append(QStringLiteral("第 %1 句").arg(i));
    }
    return lines;
}

// The files of the data folder whose names start with `prefix`.
QStringList filesStartingWith(const QString& prefix) {
    return QDir(DataFolder::path()).entryList({prefix + QLatin1Char('*')}, QDir::Files);
}

TEST(DraftKeptAside, ATruncatedDraftIsNamedInANoticeAndNotWrittenOver) {
    AppHarness harness;
    const QByteArray truncated =
        makeSession(numbered(1, 5), harness.now.addDays(-1)).encode(false).first(90);
    DataFolder::ensureExists();
    QFile file(draftPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(truncated);
    file.close();

    AppState& state = harness.make();
    const QStringList kept = filesStartingWith(QStringLiteral("active_draft-unreadable-"));
    ASSERT_EQ(kept.size(), 1);
    ASSERT_TRUE(state.session()->notice().has_value());
    EXPECT_TRUE(state.session()->notice()->startsWith(QStringLiteral("上次的会话草稿无法读取")))
        << state.session()->notice()->toStdString();
    EXPECT_TRUE(state.session()->notice()->contains(kept.front())) << state.session()->notice()->toStdString();

    startRecording(state);
    autosave(state, numbered(1, 2));
    EXPECT_EQ(draftOnDisk().value().lines.size(), 2);
    QFile keptFile(DataFolder::filePath(kept.front()));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), truncated);
    EXPECT_TRUE(state.session()->notice()->contains(kept.front())) << "it stays after the start";
}

// The probe of the real program: a 2 MB data folder filled while
// recording; the next launch, still full, recorded a short session over the
// draft that could not be archived, and the ten lines that had been on disk
// were gone once there was room again.
TEST(DraftKeptAside, AFullDiskAcrossTwoRunsLosesNoLineThatWasOnDisk) {
    if (!SmallFilesystem::inside()) {
        SMALL_FILESYSTEM_RERUN(2048);
    }
    AppHarness harness;
    qputenv("XDG_DATA_HOME", (SmallFilesystem::path() + QStringLiteral("/data")).toUtf8());
    const QString ballast = SmallFilesystem::path() + QStringLiteral("/ballast");

    AppState& first = harness.make();
    // The history's index opens on a worker; filling the disk under it
    // would race its first writes, and what SQLite gives back on failing
    // could make room for the autosave that must fail.
    ASSERT_TRUE(waitForHistory(first));
    startRecording(first);
    autosave(first, numbered(1, 10));
    ASSERT_EQ(draftOnDisk().value().lines.size(), 10);
    {
        QFile fill(ballast);
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(16 * 1024, 'b');
        while (fill.write(block) == block.size()) {
        }
        fill.write(block.first(1));
    }
    autosave(first, numbered(11, 1));
    EXPECT_EQ(first.session()->notice(),
              QStringLiteral("未能自动保存会话草稿 active_draft.json：磁盘空间已满。"));
    first.handleTermination();
    harness.destroy();
    ASSERT_EQ(draftOnDisk().value().lines.size(), 10) << "the quit could not archive it";

    // Launched again while the disk is still full: the draft moves aside.
    AppState& second = harness.make();
    ASSERT_TRUE(waitForHistory(second));
    const QStringList kept = filesStartingWith(QStringLiteral("active_draft-kept-"));
    ASSERT_EQ(kept.size(), 1);
    ASSERT_TRUE(second.session()->notice().has_value());
    EXPECT_TRUE(second.session()->notice()->contains(QStringLiteral("（10 句）未能存入历史：磁盘空间已满")))
        << second.session()->notice()->toStdString();
    EXPECT_TRUE(second.session()->notice()->contains(kept.front()));
    startRecording(second);
    autosave(second, numbered(1, 2));
    EXPECT_EQ(second.session()->notice(),
              QStringLiteral("未能自动保存会话草稿 active_draft.json：磁盘空间已满。"));
    second.handleTermination();
    harness.destroy();

    // Room again: the next launch archives what was kept.
    ASSERT_TRUE(QFile::remove(ballast));
    AppState& third = harness.make();
    EXPECT_EQ(third.session()->notice(),
              QStringLiteral("已自动恢复上次未归档会话（10 句），可在「历史会话」查看。"));
    EXPECT_TRUE(filesStartingWith(QStringLiteral("active_draft")).isEmpty());
    const QList<SavedSession> history = SessionStore::loadAll();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(texts(history.front()), numbered(1, 10));
}

} // namespace
