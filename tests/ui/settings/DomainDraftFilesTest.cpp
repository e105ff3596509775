/*
 * Checks how a settings draft takes terms in from files, writes them out and saves them, down to
 * the exact wording of its banner. Each test starts with a draft holding one term, Kubernetes, and
 * passes it files written to a temporary folder. An import returns before its files are read, so a
 * test waits for the worker's answer before it looks at the terms. When the draft is gone by then,
 * the result waits in an inbox kept per session, from which another draft of that session takes
 * it.
 */
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "DomainDraftParts.h"
#include "data/UserTerms.h"
#include "support/QtPrinters.h"
#include "ui/settings/DomainDraft.h"
#include "ui/settings/TermFileImport.h"
#include "ui/settings/TermImportInbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <memory>

namespace {

class DomainDraftFilesTest : public testing::Test {
protected:
    // The stored list is assigned before the draft loads, so Kubernetes is part of its saved
    // starting point and does not count as an unsaved change.
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        AppState& state = harness.make();
        state.domain()->assignUserTerms({QStringLiteral("Kubernetes")}, AppStateTestAccess::key());
        draft = std::make_unique<DomainDraft>();
        handParts(*draft, state);
        draft->loadInitialDraft();
    }

    // A file that can't be opened reads as empty, so comparing two readings also holds when the
    // file was absent both times.
    static QByteArray readBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Replaces a file of the same name. The file is closed when the function returns, so its bytes
    // are written out before anyone gets the URL.
    QUrl file(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    // Imports and waits for the worker's answer.
    void import(const QList<QUrl>& urls) {
        // A failed wait ends only this helper, not the test that called it; the checks after it
        // still run and fail on their own.
        draft->importTermFiles(urls);
        ASSERT_TRUE(waitUntil([&] { return !draft->importing(); }));
    }

    QTemporaryDir files;
    AppHarness harness;
    // Declared last and so destroyed first, while the harness and the state handed to the draft
    // still exist.
    std::unique_ptr<DomainDraft> draft;
};

TEST_F(DomainDraftFilesTest, TwoFilesMergeIntoTheDraftByCanonicalIgnoringCase) {
    const QUrl first =
        file(QStringLiteral("a.txt"), "# header\nChatGPT <= 拆特\nKUBERNETES <= k8s\n");
    const QUrl second =
        file(QStringLiteral("b.csv"), "chatgpt <= 恰特, 拆特\nGPT-4o, Claude；Gemini\n");
    import({first, second});
    // KUBERNETES joins the existing entry, which keeps its spelling and gains k8s. The second
    // file's chatgpt adds only 恰特, as 拆特 is already there. On a line without an arrow, the comma
    // and the full-width semicolon both separate terms.
    EXPECT_EQ(draft->terms(),
              (QStringList{QStringLiteral("Kubernetes <= k8s"),
                           QStringLiteral("ChatGPT <= 拆特, 恰特"), QStringLiteral("GPT-4o"),
                           QStringLiteral("Claude"), QStringLiteral("Gemini")}));
    // Only canonical terms are counted: ChatGPT, GPT-4o, Claude and Gemini are new, and with
    // Kubernetes that makes five. Wrong spellings added to a known term count for nothing.
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("已成功导入并合并词表（新增 4 词，共 5 词）"));

    import({second});
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("已成功导入并合并词表（新增 0 词，共 5 词）"));
}

TEST_F(DomainDraftFilesTest, AFileWithoutTermsLeavesTheDraft) {
    import({file(QStringLiteral("notes.md"), "# only\n\n   \n# comments\n")});
    // Comment lines and blank ones yield no terms, and the file is then reported as holding none,
    // which is a different message from a refusal.
    EXPECT_EQ(draft->terms(), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("所选文件中未解析到有效术语"));
}

TEST_F(DomainDraftFilesTest, FilesThatAreNotSmallUtf8TextAreRefusedByName) {
    const QUrl gbk = file(QStringLiteral("gbk.txt"), "\xC4\xE3\xBA\xC3\n");
    // The length is given because a plain literal would end at the first zero byte, leaving just
    // "PNG", which is valid text and would be imported.
    const QUrl binary = file(QStringLiteral("image.png"), QByteArray("PNG\0\0data", 9));
    // One byte over the limit, and plain ASCII, so size is the only ground for refusing it.
    const QUrl big =
        file(QStringLiteral("big.txt"), QByteArray(TermFileImport::maxFileBytes + 1, 'a'));
    const QUrl folder = QUrl::fromLocalFile(files.path());
    const QString fifo = files.filePath(QStringLiteral("pipe"));
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
    // The import must turn it down without waiting, or it would never finish.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    import({gbk, binary, big, folder, QUrl::fromLocalFile(fifo)});
    EXPECT_EQ(draft->terms(), QStringList{QStringLiteral("Kubernetes")});
    // Refusals are listed in the order the files were given. The folder's name is made up anew on
    // each run, so it is put in from the path.
    EXPECT_EQ(draft->statusBanner(),
              QStringLiteral("「gbk.txt」不是 UTF-8 编码的文本文件，未导入；「image.png」不是 "
                             "UTF-8 编码的文本文件，未导入；"
                             "「big.txt」超过 4 MB，未导入；「") +
                  QFileInfo(files.path()).fileName() +
                  QStringLiteral("」无法读取，未导入；「pipe」无法读取，未导入"));
    // The banner is a warning when no file could be taken; the import below, where one of two gets
    // in, is reported as a success that mentions the refusal.
    EXPECT_TRUE(draft->statusBannerIsWarning());

    // Readable files are taken all the same, and the refusals are told.
    import({gbk, file(QStringLiteral("ok.txt"), "\xEF\xBB\xBFvLLM\n")});
    // The leading byte order mark is dropped and doesn't become part of the term.
    EXPECT_EQ(draft->terms(), (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("vLLM")}));
    EXPECT_EQ(draft->statusBanner(),
              QStringLiteral("已成功导入并合并词表（新增 1 词，共 2 词）；"
                             "「gbk.txt」不是 UTF-8 编码的文本文件，未导入"));
    EXPECT_FALSE(draft->statusBannerIsWarning());
}

TEST_F(DomainDraftFilesTest, FilesAreReadOnAWorkerAndMergedIntoTheDraftAsItIsThen) {
    const QUrl terms = file(QStringLiteral("t.txt"), "vLLM\n");
    draft->importTermFiles({terms});
    // Nothing has been read on the caller's thread.
    EXPECT_TRUE(draft->importing());
    EXPECT_EQ(draft->terms(), QStringList{QStringLiteral("Kubernetes")});
    // Changes the draft while the import is pending. Qwen must survive and vLLM be added after it,
    // which shows that the merge uses the terms of that moment and not a copy from when the import
    // began.
    draft->setTerms({QStringLiteral("Kubernetes"), QStringLiteral("Qwen")});
    ASSERT_TRUE(waitUntil([&] { return !draft->importing(); }));
    EXPECT_EQ(draft->terms(), (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("Qwen"),
                                           QStringLiteral("vLLM")}));
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("已成功导入并合并词表（新增 1 词，共 3 词）"));
}

// The tab is left while the files are read: what they hold waits for the
// next tab, told in the panel's notice, and nothing reaches terms.txt before
// the user has seen it in a draft.
TEST_F(DomainDraftFilesTest, AnImportThatOutlivesItsTabWaitsForTheNextOne) {
    AppState& state = harness.state();
    // Kept to show at the end that the late import left the file on disk byte for byte as it was.
    const QByteArray stored = readBytes(UserTerms::filePath());
    // Each read waits at the gate until the tab it belongs to is gone.
    TestGate gate;
    gate.close();
    TermFileImport::setBeforeReadForTesting([&gate] { gate.pass(); });
    // Runs on every way out, including a failed assertion. Opening the gate first releases a
    // worker still waiting at it, and the hook has to go before the gate it refers to is
    // destroyed.
    const auto unhook = qScopeGuard([&gate] {
        gate.open();
        TermFileImport::setBeforeReadForTesting({});
    });
    draft->importTermFiles({file(QStringLiteral("late.txt"), "vLLM\nQwen\n"),
                            file(QStringLiteral("gbk.txt"), "\xC4\xE3\xBA\xC3\n")});
    // The gate is still closed, so the draft is certain to be gone before any file is read.
    draft.reset();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return state.session()->notice().has_value(); }));
    EXPECT_EQ(
        *state.session()->notice(),
        QStringLiteral("离开「行业与词库」后，导入的词表文件才读取完毕（2 词），尚未加入词库；"
                       "重新打开设置中的「行业与词库」即可查看并保存。"
                       "「gbk.txt」不是 UTF-8 编码的文本文件，未导入。"));
    EXPECT_EQ(state.domain()->userTerms(), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_EQ(readBytes(UserTerms::filePath()), stored);

    DomainDraft next;
    handParts(next, state);
    next.loadInitialDraft();
    // The new draft has taken up the waiting terms on loading, as an unsaved change: two new ones,
    // three in all. The inbox is empty afterwards, so a result is handed over only once.
    EXPECT_EQ(next.terms(), (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("vLLM"),
                                         QStringLiteral("Qwen")}));
    EXPECT_EQ(next.statusBanner(), QStringLiteral("已成功导入并合并词表（新增 2 词，共 3 词）；"
                                                  "「gbk.txt」不是 UTF-8 编码的文本文件，未导入"));
    EXPECT_TRUE(next.hasUnsavedChanges());
    EXPECT_FALSE(TermImportInbox::of(*state.session()).holdsResult());

    // A tab already shown again when the files are in takes them at once;
    // files that could not be read are told all the same.
    auto first = std::make_unique<DomainDraft>();
    handParts(*first, state);
    first->loadInitialDraft();
    gate.close();
    // The explicit length keeps the final zero byte. The byte FF can't occur in UTF-8, so the file
    // is refused.
    first->importTermFiles({file(QStringLiteral("utf16.txt"), QByteArray("\xFF\xFEK\0", 4))});
    first.reset();
    // Clears the earlier notice, so the last check proves that an import taken by an open tab
    // leaves none.
    state.session()->assignNotice(std::nullopt, AppStateTestAccess::key());
    gate.open();
    // The draft that started this import is gone, so its importing() can't be asked; the banner of
    // the other draft is the sign that the result arrived.
    ASSERT_TRUE(
        waitUntil([&] { return next.statusBanner().startsWith(QStringLiteral("「utf16.txt」")); }));
    EXPECT_EQ(next.statusBanner(),
              QStringLiteral("「utf16.txt」不是 UTF-8 编码的文本文件，未导入"));
    EXPECT_FALSE(state.session()->notice().has_value());
}

// A draft handed another session takes what waits beside that one only;
// what the one it left keeps is no longer its to take.
TEST_F(DomainDraftFilesTest, ADraftTakesWaitingImportsFromItsOwnSessionOnly) {
    LiveSession other;
    draft->setSession(&other);
    TermImportInbox::of(*harness.state().session()).park({{QStringLiteral("vLLM")}, {}});
    // The result was parked beside the session the draft has left, so its terms stay as they were.
    EXPECT_EQ(draft->terms(), QStringList{QStringLiteral("Kubernetes")});

    TermImportInbox::of(other).park({{QStringLiteral("Qwen")}, {}});
    // No waiting is needed: a draft attached to the session takes a result as soon as it is
    // parked.
    EXPECT_EQ(draft->terms(), (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("Qwen")}));
    EXPECT_FALSE(TermImportInbox::of(other).holdsResult());
    EXPECT_TRUE(TermImportInbox::of(*harness.state().session()).holdsResult());
}

TEST_F(DomainDraftFilesTest, ExportWritesTheMergedDraftAndReportsFailures) {
    // Three entries come out as one line: the two spellings of Kubernetes merge, and the comment
    // entry is left out.
    draft->setTerms({QStringLiteral("Kubernetes"), QStringLiteral("kubernetes <= k8s"),
                     QStringLiteral("# mine")});
    const QString target = files.filePath(QStringLiteral("Quillmere-术语词库.txt"));
    // The target already exists, so the export has to replace the old contents, not add to them.
    file(QStringLiteral("Quillmere-术语词库.txt"), "old contents\n");
    draft->exportTermFile(QUrl::fromLocalFile(target));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("# Quillmere 自定义专业术语与同音纠错词库\n"
                             "# 一行一条；支持「标准词 <= 误识词1, 误识词2」语法\n"
                             "Kubernetes <= k8s\n"));
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("词表已导出至 Quillmere-术语词库.txt"));

    draft->exportTermFile(
        QUrl::fromLocalFile(files.filePath(QStringLiteral("missing/folder/x.txt"))));
    // The reason after the prefix depends on the system, so the test asks only that there is one.
    EXPECT_TRUE(draft->statusBanner().startsWith(QStringLiteral("导出失败：")));
    EXPECT_TRUE(draft->statusBannerIsWarning());
    EXPECT_GT(draft->statusBanner().size(), QStringLiteral("导出失败：").size());
}

// The user's list in another encoding: the tab's save writes no list over
// it, says so in its banner and keeps the draft's changes.
TEST_F(DomainDraftFilesTest, ASaveOverAnUnreadableListKeepsTheDraftAndSaysWhy) {
    const QByteArray gbk = "Kafka <= \xBF\xA8\xB7\xF2\xBF\xA8\n";
    QFile list(UserTerms::filePath());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(gbk);
    // Closed before the save so that the bytes are on disk when the draft looks at the list.
    list.close();
    draft->setNewTermInput(QStringLiteral("vLLM"));
    draft->saveDraft(true);
    EXPECT_EQ(readBytes(UserTerms::filePath()), gbk);
    EXPECT_EQ(draft->statusBanner(),
              QStringLiteral(
                  "领域场景已保存；术语词库未保存：terms.txt 不是 UTF-8 编码的文本"
                  "（可能以 GBK 或 UTF-16 保存），为免覆盖原有内容未写入该文件，仍使用原词库。"));
    EXPECT_TRUE(draft->statusBannerIsWarning());
    // The typed term has moved from the input into the draft although the file wasn't written, so
    // the user loses nothing and can save again.
    EXPECT_EQ(draft->terms(), (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("vLLM")}));
    EXPECT_TRUE(draft->hasUnsavedChanges());
}

TEST_F(DomainDraftFilesTest, OpeningTheTermFileSavesTheDraftFirst) {
    // The term is only typed, not added; opening the file has to take it in and save it before the
    // editor shows the list.
    draft->setNewTermInput(QStringLiteral("vLLM"));
    draft->openTermsFile();
    EXPECT_EQ(harness.state().domain()->userTerms(),
              (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("vLLM")}));
    EXPECT_EQ(UserTerms::load(), harness.state().domain()->userTerms());
    // Stops the test here if nothing was opened, since front() on an empty list is undefined.
    ASSERT_EQ(harness.desktop->opened.size(), 1u);
    EXPECT_EQ(harness.desktop->opened.front(), QUrl::fromLocalFile(UserTerms::filePath()));
}

} // namespace
