// The domain tab's term-file dialogs in the real settings window on a real X
// server: the buttons clicked with the pointer, the dialogs answered with the
// keyboard, as a user does.
#include "AppStateTestAccess.h"
#include "X11Desktop.h"
#include "app/WindowController.h"
#include "support/QtPrinters.h"
#include "ui/settings/DomainDraft.h"
#include "ui/settings/TermFileDialogs.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"
#include "ui/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

namespace {

using namespace X11Desktop;

// Drives the import and export of terms from outside, with real pointer and key events, and checks
// the results through the draft object inside the same process. The fixture stores one term, opens
// the settings window on the domain tab and unfolds the term section, so that its buttons have a
// place on screen. A test then clicks a button, waits until the file dialog has the keyboard
// focus, types into it, and polls the draft or the disk for the outcome. Polling is needed
// throughout, because xdotool returns before the program has handled its events.
class TermDialogsOnDesktop : public ShellFixture<> {
protected:
    void SetUp() override {
        if (!hostsThisProgram()) {
            GTEST_SKIP() << whyNoDesktop;
        }
        makeWithShell();
        // The one term both tests start from: the import counts on it for its total, and the
        // export expects it as the only entry.
        state->domain()->assignUserTerms({QStringLiteral("Kubernetes")}, AppStateTestAccess::key());
        state->windows()->openSettings(AppState::SettingsTab::Domain);
        window = dynamic_cast<SettingsWindowManager*>(state->windows()->windowManager())->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
        draft = window->findChild<DomainDraft*>();
        dialogs = window->findChild<TermFileDialogs*>();
        ASSERT_NE(draft, nullptr);
        ASSERT_NE(dialogs, nullptr);
        // The term section open and in view.
        draft->setPresetsExpanded(false);
        draft->setPromptExpanded(false);
        draft->setVocabularyExpanded(true);
        // clickItem computes screen positions from the items' geometry, so a click before the
        // layout has settled would land in the wrong place.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window)) << "the tab was not laid out";
    }
    void clickItem(const char* name) {
        QQuickItem* item = nullptr;
        for (QQuickItem* candidate : window->findChildren<QQuickItem*>()) {
            // Hidden items with the same name are skipped; if several are visible, the last one
            // found is clicked.
            if (candidate->objectName() == QLatin1String(name) && candidate->isVisible()) {
                item = candidate;
            }
        }
        // A failure here leaves only this helper; the calling test runs on without the click.
        ASSERT_NE(item, nullptr) << name;
        const QPointF centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
        click(centre.toPoint());
    }
    // The dialog once it is up with the keyboard focus.
    QFileDialog* waitForDialog(const QString& title) {
        // Gives null if no dialog shows up in time. The pointer is good only while the dialog is
        // open, so callers must not use it after closing it.
        if (!waitUntil(
                [&] { return dialogs->dialog() != nullptr && dialogs->dialog()->isVisible(); })) {
            return nullptr;
        }
        QFileDialog* dialog = dialogs->dialog();
        EXPECT_EQ(dialog->windowTitle(), title);
        // xdotool prints window ids in decimal, the form QString::number gives, so the two can be
        // compared as text. Keys go to the focused window: typed too early, they would end up in
        // the settings window.
        const QString id = QString::number(dialog->windowHandle()->winId());
        EXPECT_TRUE(waitUntil([&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() ==
                   id;
        })) << "the dialog did not get the focus";
        return dialog;
    }
    static void type(const QString& text) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
    }

    // These three are borrowed from the shell and its window, not owned by the fixture.
    QQuickWindow* window = nullptr;
    DomainDraft* draft = nullptr;
    TermFileDialogs* dialogs = nullptr;
    QTemporaryDir files;
};

TEST_F(TermDialogsOnDesktop, ImportOpensTheDialogCancelKeepsTheDraftAndAChosenFileIsMerged) {
    // An unsaved draft: a term typed but not yet added.
    clickItem("termInput");
    type(QStringLiteral("LiteLLM"));
    ASSERT_TRUE(waitUntil([&] { return draft->newTermInput() == QLatin1String("LiteLLM"); }));

    clickItem("importButton");
    QFileDialog* dialog = waitForDialog(QStringLiteral("导入自定义术语词表"));
    ASSERT_NE(dialog, nullptr) << "no dialog opened";
    // Modal: the settings window waits for it.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window);
    key(QStringLiteral("Escape"));
    // Also needed for the second import below: waitForDialog would otherwise accept the dialog
    // that is still closing.
    ASSERT_TRUE(waitUntil([&] { return dialogs->dialog() == nullptr; }))
        << "Esc left the dialog open";
    EXPECT_TRUE(window->isVisible());
    // Cancelling must leave all three parts alone: the half-typed input, the stored terms and the
    // empty banner.
    EXPECT_EQ(draft->newTermInput(), QStringLiteral("LiteLLM"));
    EXPECT_EQ(draft->terms(), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_TRUE(draft->statusBanner().isEmpty());

    QFile file(files.filePath(QStringLiteral("terms.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two entries and a comment line that must not count. The second entry has a misheard form
    // after the arrow, which adds no entry of its own.
    file.write("# a comment\nvLLM\nTensorRT-LLM <= tensor rt\n");
    file.close();
    clickItem("importButton");
    ASSERT_NE(waitForDialog(QStringLiteral("导入自定义术语词表")), nullptr);
    type(file.fileName());
    key(QStringLiteral("Return"));
    // One stored term plus two from the file makes 3. "LiteLLM" is still only typed into the input
    // field, so it is not counted, and it must survive the merge.
    ASSERT_TRUE(waitUntil([&] { return draft->entryCount() == 3; }, 10000))
        << draft->terms().join(u'|').toStdString();
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("已成功导入并合并词表（新增 2 词，共 3 词）"));
    EXPECT_EQ(draft->newTermInput(), QStringLiteral("LiteLLM"));
}

TEST_F(TermDialogsOnDesktop, ExportWritesTheFileTheUserNames) {
    clickItem("exportButton");
    QFileDialog* dialog = waitForDialog(QStringLiteral("导出自定义术语词表"));
    ASSERT_NE(dialog, nullptr) << "no dialog opened";
    // Selects the name already in the field, so that the typed path replaces it instead of being
    // added to it.
    key(QStringLiteral("ctrl+a"));
    type(files.filePath(QStringLiteral("my-terms")));
    key(QStringLiteral("Return"));
    // The name is typed without an ending; the export is expected to add ".txt".
    QFile written(files.filePath(QStringLiteral("my-terms.txt")));
    ASSERT_TRUE(waitUntil([&] { return written.exists(); }, 10000)) << "nothing was written";
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The whole file is compared: two header lines starting with #, which an import skips, then
    // the single stored term on its own line.
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("# Quillmere 自定义专业术语与同音纠错词库\n# 一行一条；支持「标准词 "
                             "<= 误识词1, 误识词2」语法\n"
                             "Kubernetes\n"));
    // The banner gives the file name alone, without its folder.
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("词表已导出至 my-terms.txt"));
}

} // namespace
