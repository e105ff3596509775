// The export's save dialog on screen (offscreen): what it shows of the
// request, and the answer it gives for each way it ends.
#include "ui/shell/ExportSaveDialog.h"
#include "ui/shell/ProgramStart.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Whether the session has lines decides both summary flags together, so a disabled box is never
// left checked. The box for opening the file starts checked in either case.
HTMLExporter::SavePanelRequest request(bool hasLines) {
    return {.title = QStringLiteral("导出结构化 HTML"),
            .confirmLabel = QStringLiteral("导出"),
            .proposedFileName = QStringLiteral("Quillmere-纪要-20260314-0930.html"),
            .summaryLabel = QStringLiteral("使用 AI 生成结构化总结，并对照术语解释校准转写错词"),
            .summaryEnabled = hasLines,
            .summaryChecked = hasLines,
            .openLabel = QStringLiteral("导出完成后在默认浏览器中打开"),
            .openChecked = true};
}

class ExportSaveDialogTest : public ::testing::Test {
protected:
    // Shows the dialog for `asked` and records every answer it gives.
    QFileDialog& show(const HTMLExporter::SavePanelRequest& asked) {
        // Answers are collected in a vector, not in a single value, so a test can tell a missing
        // answer or a second one from exactly one.
        saver.present(asked, [this](std::optional<HTMLExporter::SavePanelAnswer> answer) {
            answers.push_back(answer);
        });
        // A function that returns a reference cannot use ASSERT, so this only records the failure.
        // The reference holds just until the dialog is answered, after which the dialog goes away.
        EXPECT_NE(saver.dialog(), nullptr);
        return *saver.dialog();
    }
    static QCheckBox* box(QFileDialog& dialog, const char* name) {
        return dialog.findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    static QLineEdit* fileName(QFileDialog& dialog) {
        // This is the name Qt gives the field inside its own widget dialog. A native dialog would
        // have no such child, and the search would give null.
        return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }

    // The folder is declared before the saver because the saver is built from its path. Members
    // are destroyed in reverse, so the directory also outlives the saver.
    QTemporaryDir folder;
    ExportSaveDialog saver{folder.path()};
    std::vector<std::optional<HTMLExporter::SavePanelAnswer>> answers;
};

// Walks the accepting path: the request's texts and flags appear in the dialog, and the answer
// carries the boxes as the user left them, not as they were requested.
TEST_F(ExportSaveDialogTest, ShowsTheRequestAndAnswersWithTheFileAndTheBoxesAsLeft) {
    QFileDialog& dialog = show(request(true));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("导出结构化 HTML"));
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("导出"));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    ASSERT_NE(fileName(dialog), nullptr);
    EXPECT_EQ(fileName(dialog)->text(), QStringLiteral("Quillmere-纪要-20260314-0930.html"));
    QCheckBox* summary = box(dialog, "summaryCheckBox");
    QCheckBox* open = box(dialog, "openCheckBox");
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("使用 AI 生成结构化总结，并对照术语解释校准转写错词"));
    EXPECT_TRUE(summary->isEnabled());
    EXPECT_TRUE(summary->isChecked());
    EXPECT_EQ(open->text(), QStringLiteral("导出完成后在默认浏览器中打开"));
    EXPECT_TRUE(open->isChecked());
    EXPECT_TRUE(answers.empty()) << "nothing is answered while the dialog shows";

    // The user leaves the summary out and names the file without its
    // extension, which the dialog adds.
    summary->setChecked(false);
    fileName(dialog)->setText(QStringLiteral("周会纪要"));
    // Return in the name field accepts the dialog, as the confirm button would.
    QTest::keyClick(fileName(dialog), Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    // The bare name is completed twice: with the folder the saver was given and with .html.
    EXPECT_EQ(answers[0]->url, QUrl::fromLocalFile(folder.filePath(QStringLiteral("周会纪要.html"))));
    EXPECT_FALSE(answers[0]->summaryChecked);
    EXPECT_TRUE(answers[0]->openChecked);
    // The dialog is removed later by the event loop, not during the answer, so its absence has to
    // be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saver.dialog() == nullptr; })) << "the dialog goes once answered";
}

// Cancelling still calls back, with an empty optional, so whoever asked learns that the dialog has
// ended.
TEST_F(ExportSaveDialogTest, CancellingAnswersNothingOnce) {
    QFileDialog& dialog = show(request(true));
    QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Cancel)->click();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
}

TEST_F(ExportSaveDialogTest, ASessionWithoutLinesOffersNoSummary) {
    QFileDialog& dialog = show(request(false));
    QCheckBox* summary = box(dialog, "summaryCheckBox");
    ASSERT_NE(summary, nullptr);
    // Both flags are checked because a box that is disabled but still checked would ask for a
    // summary of nothing.
    EXPECT_FALSE(summary->isEnabled());
    EXPECT_FALSE(summary->isChecked());
    // Rejecting the dialog directly must give one answer as well, just like a click on Cancel.
    dialog.reject();
    ASSERT_EQ(answers.size(), 1u);
}

TEST_F(ExportSaveDialogTest, QtsOwnTextsSpeakChinese) {
    // The catalogue comes with Qt's installation, not with the program, so a machine without it
    // skips the test.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_zh_CN.qm"))) {
        GTEST_SKIP() << "Qt's Chinese catalogues are not installed (Debian: qt6-translations-l10n)";
    }
    // The translations have to be installed before the dialog is built, because its widgets take
    // their texts when they are created.
    ASSERT_TRUE(ProgramStart::installQtTranslations());
    QFileDialog& dialog = show(request(true));
    // The detail view's column headers and the sidebar's context of places.
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    const QAbstractItemModel* columns = tree->header()->model();
    EXPECT_EQ(columns->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
    // For the other columns only the script is checked: a first character below 0x80 would be
    // ASCII and so untranslated. The test for an empty header comes first because at(0) needs a
    // character.
    for (const int column : {1, 2, 3}) {
        const QString header = columns->headerData(column, Qt::Horizontal).toString();
        EXPECT_FALSE(header.isEmpty() || header.at(0).unicode() < 0x80) << header.toStdString();
    }
    QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), QStringLiteral("位置："));
    dialog.reject();
}

} // namespace
