// The term editor's file dialogs on screen (offscreen): what each shows, the
// files it hands back, and that a cancelled or abandoned dialog hands back
// nothing.
#include "ui/settings/TermFileDialogs.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives each test two existing files and a fresh dialog owner. The callbacks append to the two
// lists, so a test can tell how often it was answered as well as with what.
class TermFileDialogsTest : public ::testing::Test {
protected:
    // The import dialog accepts only files that exist, so both must be on disk before their names
    // are typed. Their contents do not matter, and they stay empty.
    void SetUp() override {
        for (const char* name : {"a.txt", "b.csv"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // "fileNameEdit" is the object name Qt gives the field inside its own widget dialog. A native
    // dialog would not be driven this way.
    static QLineEdit* fileName(QFileDialog& dialog) {
        return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }
    // An assertion that fails in here ends only this helper, not the test that called it.
    static void cancel(QFileDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Cancel)->click();
    }
    QUrl url(const char* name) const {
        return QUrl::fromLocalFile(folder.filePath(QString::fromUtf8(name)));
    }

    // Declared before the dialogs and therefore destroyed after them, so the directory is not
    // removed while a dialog may still be showing it.
    QTemporaryDir folder;
    TermFileDialogs dialogs;
    std::vector<QList<QUrl>> imports;
    std::vector<QUrl> exports;
};

TEST_F(TermFileDialogsTest, ImportOffersAnyNumberOfFilesInChineseAndHandsThemBack) {
    dialogs.chooseImportFiles([this](const QList<QUrl>& files) { imports.push_back(files); });
    QFileDialog* dialog = dialogs.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导入自定义术语词表"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("导入"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Reject), QStringLiteral("取消"));
    EXPECT_EQ(dialog->labelText(QFileDialog::FileName), QStringLiteral("文件名："));
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("importMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QStringLiteral("标准词 <= 误识词1, 误识词2")));
    EXPECT_TRUE(dialog->nameFilters().contains(QStringLiteral("所有文件 (*)")));

    // A second ask while it is up raises it instead of opening another.
    dialogs.chooseImportFiles([this](const QList<QUrl>&) { imports.push_back({}); });
    EXPECT_EQ(dialogs.dialog(), dialog);

    // The names typed next are relative, so the dialog must be in this folder to find them.
    // Several names are entered each in its own quotes.
    dialog->setDirectory(folder.path());
    fileName(*dialog)->setText(QStringLiteral("\"a.txt\" \"b.csv\""));
    QTest::keyClick(fileName(*dialog), Qt::Key_Return);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0], (QList<QUrl>{url("a.txt"), url("b.csv")}));
    // The answer arrives during the key press, but the dialog goes only later, when events are
    // processed, so its end has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.dialog() == nullptr; }))
        << "the dialog goes once answered";
}

TEST_F(TermFileDialogsTest, ExportProposesTheFileAndAddsTheExtension) {
    // The one URL supplies both the starting folder and the proposed name.
    dialogs.chooseExportFile(url("Quillmere-术语词库.txt"),
                             [this](const QUrl& file) { exports.push_back(file); });
    QFileDialog* dialog = dialogs.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出自定义术语词表"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("导出"));
    // Both sides are made canonical because a temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    ASSERT_NE(fileName(*dialog), nullptr);
    EXPECT_EQ(fileName(*dialog)->text(), QStringLiteral("Quillmere-术语词库.txt"));

    // Typed without an extension, which the dialog has to add. No file of this name exists in the
    // folder, so no question about overwriting gets in the way.
    fileName(*dialog)->setText(QStringLiteral("周会词表"));
    QTest::keyClick(fileName(*dialog), Qt::Key_Return);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0], url("周会词表.txt"));
}

TEST_F(TermFileDialogsTest, CancelledOrAbandonedDialogsHandBackNothing) {
    dialogs.chooseImportFiles([this](const QList<QUrl>& files) { imports.push_back(files); });
    ASSERT_NE(dialogs.dialog(), nullptr);
    cancel(*dialogs.dialog());
    // Asked for right after the cancel, without letting events run in between: a dialog that was
    // just cancelled must not keep the next one from opening.
    dialogs.chooseExportFile(url("x.txt"), [this](const QUrl& file) { exports.push_back(file); });
    ASSERT_NE(dialogs.dialog(), nullptr);
    cancel(*dialogs.dialog());
    EXPECT_TRUE(imports.empty());
    EXPECT_TRUE(exports.empty());

    // The tab goes while its dialog is up: the dialog goes with it.
    auto owner = std::make_unique<TermFileDialogs>();
    bool answered = false;
    owner->chooseImportFiles([&](const QList<QUrl>&) { answered = true; });
    // A QPointer turns null when its object is destroyed. Since no events run after the reset, the
    // dialog has to be deleted by its owner's destructor itself; a deletion put off until later
    // would fail here.
    QPointer<QFileDialog> dialog = owner->dialog();
    ASSERT_FALSE(dialog.isNull());
    owner.reset();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(answered);
}

} // namespace
