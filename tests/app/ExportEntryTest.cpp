// Where an HTML export starts: the entries on the session in view, the save
// dialog and the choices it remembers, and requests that find nothing to
// export or a dialog already open.
#include "AppStateTestAccess.h"
#include "ExportTestSupport.h"
#include "app/AppEnvironment.h"
#include "app/ExportController.h"

#include "data/HTMLExportSavePanel.h"
#include "data/Preferences.h"
#include "support/QtPrinters.h"

#include <functional>

namespace {

// The two entries that work on the session in view: an open edit is
// committed first, unless the caller names the session itself.
TEST_F(ExportTest, EntriesCommitAnOpenEditOfTheLiveSessionFirst) {
    // Pairs an entry with a way to read its result back, so that one loop can put the same
    // expectations to the page file and to the clipboard.
    struct Entry {
        const char* name;
        std::function<void(AppState&, const std::optional<SavedSession>&)> run;
        // What the entry produced, as the session's line texts.
        std::function<QStringList(AppHarness&)> produced;
    };
    // Takes the lines from the data embedded in the page. An empty list stands for no result yet,
    // which the wait below relies on.
    const auto pageLines = [this](AppHarness&) {
        QStringList texts;
        for (const QJsonValue& line : dataBlock(file)[QStringLiteral("session")][QStringLiteral("lines")].toArray()) {
            texts.append(line[QStringLiteral("text")].toString());
        }
        return texts;
    };
    // Looks for known sentences and lists those found, in the order written here and not in the
    // order of the copied text. 第二句 is among them so that a copy made without committing the edit
    // shows up as a wrong list.
    const auto copiedLines = [](AppHarness& h) {
        const QString copied = h.desktop->copied.isEmpty() ? QString() : h.desktop->copied.last();
        QStringList texts;
        for (const QString& text : {QStringLiteral("第一句"), QStringLiteral("第二句"), QStringLiteral("修改后的句子"),
                                    QStringLiteral("别的会话")}) {
            if (copied.contains(text)) {
                texts.append(text);
            }
        }
        return texts;
    };
    const Entry entries[] = {
        {"export",
         [](AppState& s, const std::optional<SavedSession>& given) {
             s.exports()->exportStructuredHTML(given);
         },
         pageLines},
        {"Markdown",
         [](AppState& s, const std::optional<SavedSession>& given) {
             s.exports()->copyMarkdownToClipboard(given);
         },
         copiedLines},
    };
    for (const Entry& entry : entries) {
        // The session given by the caller and the one in view need opposite outcomes for the open
        // edit, so both run for each entry.
        for (const bool given : {false, true}) {
            SCOPED_TRACE(std::string(entry.name) + (given ? ", session given" : ", session in view"));
            AppState& state = harness.make();
            // The clipboard and the page file are shared by all rounds. Left uncleared, the result
            // of the round before would end the wait at once.
            harness.desktop->copied.clear();
            harness.saveDialog->answer = HTMLExporter::SavePanelAnswer{QUrl::fromLocalFile(file), false, false};
            QFile::remove(file);
            state.session()->transcript().append({.text = QStringLiteral("第一句"), .date = start});
            state.session()->transcript().append({.text = QStringLiteral("第二句"), .date = start.addSecs(5)});
            const QUuid edited = state.session()->transcript().at(1).id;
            ASSERT_TRUE(state.editing()->begin(edited));
            // The draft carries spaces at both ends; the exported text has none, which shows that
            // it went through the commit and was not read from the editor.
            AppStateTestAccess::setEditingDraft(state, QStringLiteral("  修改后的句子 "));
            // Its single line shares no text with the live session, so the source of the export
            // can be told from the result.
            SavedSession other = sessionWith(0, 0);
            other.lines = {{.text = QStringLiteral("别的会话"), .date = start}};

            entry.run(state, given ? std::optional<SavedSession>(other) : std::nullopt);
            // Waits for the export to come to rest as well as for its result, since the next round
            // makes a new app on the same harness.
            ASSERT_TRUE(waitUntil([&] { return !entry.produced(harness).isEmpty() && idle(state); }));
            if (given) {
                EXPECT_EQ(entry.produced(harness), QStringList{QStringLiteral("别的会话")});
                // The editor is still open on its line and 第二句 is unchanged: exporting some other
                // session must not end what the user is typing.
                EXPECT_EQ(state.editing()->lineID(), edited);
                EXPECT_EQ(state.session()->transcript().at(1).text, QStringLiteral("第二句"));
            } else {
                EXPECT_EQ(entry.produced(harness),
                          (QStringList{QStringLiteral("第一句"), QStringLiteral("修改后的句子")}));
                EXPECT_FALSE(state.editing()->lineID());
            }
        }
    }
}

TEST_F(ExportTest, TheLiveSessionIsOfferedOnceItHasLinesOrCards) {
    AppState& state = harness.make();
    // No answer stands for a cancelled dialog. The request is still recorded, which is what this
    // test looks at.
    harness.saveDialog->answer = std::nullopt;
    state.exports()->exportStructuredHTML();
    // A condition that is never met, used to let 50 ms pass so that a dialog opened late would
    // still be caught.
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(harness.saveDialog->requests.empty()) << "no lines and no cards: nothing to export";

    // One card and still no line is enough to open the dialog. The summary box stays disabled, as
    // there is no line to summarise.
    state.session()->terms().append({TermCard{.term = QStringLiteral("RAG"), .expansion = {}, .explanation = QStringLiteral("检索增强生成")}});
    state.exports()->exportStructuredHTML();
    ASSERT_TRUE(waitUntil([&] { return harness.saveDialog->requests.size() == 1u; }));
    EXPECT_FALSE(harness.saveDialog->requests.front().summaryEnabled);
    EXPECT_EQ(harness.saveDialog->requests.front().proposedFileName,
              HTMLExporter::defaultFileName(state.session()->currentSessionStartDate()));
}

TEST(ExportDialog, DecidesWhatIsExportedAndRemembersTheChoices) {
    // `withFile` tells whether the answer gets a path, `written` whether a page must then exist,
    // and `summaryEnabled` what the dialog is told to offer.
    struct Case {
        const char* name;
        SavedSession session;
        std::optional<HTMLExporter::SavePanelAnswer> answer; // its file is filled in below
        bool withFile;
        bool written;
        bool summaryEnabled;
    };
    // The first two cases must end alike, with nothing written or remembered, though one answer is
    // missing and the other lacks a file. The third ticks the summary for a session of cards
    // alone, where the box is not enabled.
    const Case cases[] = {
        {"cancelled", sessionWith(2, 10), std::nullopt, true, false, true},
        {"confirmed without a file", sessionWith(2, 10), HTMLExporter::SavePanelAnswer{{}, true, true}, false,
         false, true},
        {"cards only, summary ticked", sessionWith(0, 0, 1), HTMLExporter::SavePanelAnswer{{}, true, false}, true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        ASSERT_TRUE(DataFolder::ensureExists());
        // Starts as true, the opposite of the third answer. A false afterwards proves that the
        // choice was stored, and a true that a dialog without a result stored nothing.
        Preferences::setValue(QString::fromLatin1(HTMLExporter::openInBrowserKey), true);
        const QString file = harness.home() + QStringLiteral("/page.html");
        AppState& state = harness.make();
        // An AI ready to summarise: the summary box is offered for lines.
        state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
        state.backends()->assignDeepSeekKey(QStringLiteral("sk-test"), AppStateTestAccess::key());
        state.languageModel()->assignAvailable(true, AppStateTestAccess::key());
        // Checked before the export, because otherwise a disabled summary box could come from the
        // model and not from the session's missing lines.
        ASSERT_TRUE(state.languageModel()->isReady());
        harness.saveDialog->answer = c.answer;
        if (c.answer && c.withFile) {
            // The path lies in this round's own home folder, which does not exist yet when the
            // table of cases is built.
            harness.saveDialog->answer->url = QUrl::fromLocalFile(file);
        }

        state.exports()->exportStructuredHTML(c.session);
        ASSERT_TRUE(waitUntil([&] { return !harness.saveDialog->requests.empty(); }));
        EXPECT_EQ(harness.saveDialog->requests.front().summaryEnabled, c.summaryEnabled);
        if (c.written) {
            // The file can exist before the export is over, so both are waited for; the
            // preferences and the desktop are read after that.
            ASSERT_TRUE(
                waitUntil([&] { return QFile::exists(file) && !state.exports()->isRunning(); }));
            // No summary stage: no client was made for it.
            EXPECT_LE(harness.clientsMade.size(), 1u);
            // The answer says yes to a summary, but without lines the tick has no effect: the page
            // has no summary block, and the tick is not remembered as a choice either.
            EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));
            EXPECT_FALSE(HTMLExporter::exportPreference(HTMLExporter::openInBrowserKey));
            EXPECT_FALSE(HTMLExporter::exportPreference(HTMLExporter::includeAISummaryKey));
            EXPECT_TRUE(harness.desktop->opened.empty());
        } else {
            // Nothing is expected to happen, so there is no event to wait for; the pause gives a
            // wrongly started export time to show.
            waitUntil([] { return false; }, 50);
            EXPECT_FALSE(state.exports()->isRunning());
            // Cancelling is the user's own decision and brings no notice.
            EXPECT_FALSE(state.session()->notice());
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(HTMLExporter::exportPreference(HTMLExporter::openInBrowserKey));
        }
    }
}

TEST_F(ExportTest, NothingToExportShowsNoDialog) {
    AppState& state = harness.make();
    state.exports()->exportStructuredHTML();
    // The second way in skips the dialog and has its choices already, so it needs its own check
    // for an empty session.
    state.exports()->startHTMLExport(std::nullopt, choice(false));
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(harness.saveDialog->requests.empty());
    EXPECT_FALSE(state.exports()->isRunning());
    // An empty session is passed over in silence: no dialog, no running export and no error to
    // read.
    EXPECT_FALSE(state.session()->notice());
}

TEST_F(ExportTest, ASecondRequestWhileTheDialogShowsIsLeftToIt) {
    AppState& state = harness.make();
    // A reviewed session with one line, so that there is something to export and the requests are
    // not turned away for being empty.
    state.session()->assignViewingHistory(sessionWith(1, 5), AppStateTestAccess::key());
    harness.saveDialog->answer = std::nullopt;
    state.exports()->exportStructuredHTML();
    // Made before control returns to the event loop, so the first request has not been answered
    // yet. It is dropped and not queued, which is why the count stays at one after the pause.
    state.exports()->exportStructuredHTML();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(harness.saveDialog->requests.size(), 1u);
    // The cancelled dialog must release its hold on later requests. If that happened after a
    // successful export alone, one cancel would block exporting for the rest of the session.
    state.exports()->exportStructuredHTML();
    ASSERT_TRUE(waitUntil([&] { return harness.saveDialog->requests.size() == 2u; }));
}

// The exports on their own, on hooks that record what they ask of the rest
// of the program and in which order.
class ExportOnItsOwn : public ExportTest {
protected:
    // The base fixture goes first. The environment then shares the harness's desktop and save
    // dialog, so the usual fakes still record what this separate controller does.
    void SetUp() override {
        ExportTest::SetUp();
        env.desktop = harness.desktop;
        env.saveDialog = harness.saveDialog;
        exports = std::make_unique<ExportController>(
            env, ExportController::Hooks{
                     .setNotice =
                         [this](const std::optional<QString>& notice) {
                             asked << (notice ? QStringLiteral("notice ") + *notice
                                              : QStringLiteral("no notice"));
                         },
                     .commitOpenEdit = [this] { asked << QStringLiteral("commit edit"); },
                     .sessionOnScreen =
                         [this] {
                             asked << QStringLiteral("session on screen");
                             // Unset unless a test fills it, which stands for a screen with
                             // nothing to export.
                             return onScreen;
                         },
                     .reloadUserFiles = [this] { asked << QStringLiteral("reload files"); },
                     .userTerms =
                         [this] {
                             asked << QStringLiteral("terms");
                             return QStringList{QStringLiteral("Kubernetes")};
                         },
                     .scenePrompt =
                         [this] {
                             asked << QStringLiteral("scene");
                             return scene;
                         },
                     .makeLLMClient =
                         [this] {
                             asked << QStringLiteral("client");
                             // No client and, below, no ready model: an export that asked for
                             // either would leave its mark in `asked` and still get no summary.
                             return std::shared_ptr<const LLMClient>();
                         },
                     .llmReady =
                         [this] {
                             asked << QStringLiteral("model ready?");
                             return false;
                         }});
    }

    AppEnvironment env;
    std::optional<SavedSession> onScreen;
    QStringList asked;
    // Declared last and so destroyed first, while `asked`, `onScreen` and the harness that the
    // hooks reach through `this` are still alive.
    std::unique_ptr<ExportController> exports;
};

// The order matters because the screen is read as a value: read before the commit, it would hold
// the line as it was before the edit.
TEST_F(ExportOnItsOwn, WithoutASessionNamedTheOpenEditIsCommittedBeforeTheScreenIsRead) {
    const std::function<void()> entries[] = {[this] { exports->copyMarkdownToClipboard(); },
                                             [this] { exports->exportStructuredHTML(); }};
    for (const auto& entry : entries) {
        asked.clear();
        entry();
        waitUntil([] { return false; }, 50);
        // The whole list is compared, so a further request, such as for the scene or the terms,
        // would fail here just as a wrong order would.
        EXPECT_EQ(asked,
                  (QStringList{QStringLiteral("commit edit"), QStringLiteral("session on screen")}))
            << "nothing on screen, nothing more";
    }
    EXPECT_TRUE(harness.desktop->copied.isEmpty());
    EXPECT_TRUE(harness.saveDialog->requests.empty());

    // A session named by the caller is taken as it is.
    asked.clear();
    exports->copyMarkdownToClipboard(sessionWith(2, 10));
    ASSERT_TRUE(waitUntil([&] { return harness.desktop->copied.size() == 1; }));
    // Neither "commit edit" nor "session on screen" appears: with a session passed in, the open
    // edit and the screen are not touched. The scene is still asked for, and the notice comes
    // last.
    EXPECT_EQ(asked,
              (QStringList{
                  QStringLiteral("scene"),
                  QStringLiteral(
                      "notice 已复制 Markdown 到剪贴板，可直接粘贴至飞书 / Notion / Obsidian。")}));
}

// The files are read again before the scene and the terms are asked for, so that changes the user
// made to them outside the program reach the page.
TEST_F(ExportOnItsOwn, APageReadsTheUserFilesAgainFirstAndAsksForNoModelWithoutASummary) {
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary ? "a summary asked for, no lines" : "no summary");
        asked.clear();
        QFile::remove(file);
        // The round with a summary passes a session of 0 lines, the other one 3 lines. Both must
        // take the same path, since a summary without lines has nothing to work on.
        exports->startHTMLExport(sessionWith(summary ? 0 : 3, 10), choice(summary, true));
        // Five requests make up a complete export, from the reload to the final notice. The exact
        // list then shows that neither "client" nor "model ready?" was among them.
        ASSERT_TRUE(waitUntil([&] { return asked.size() == 5; }));
        EXPECT_EQ(asked, (QStringList{QStringLiteral("reload files"), QStringLiteral("scene"),
                                      QStringLiteral("terms"), QStringLiteral("no notice"),
                                      QStringLiteral("notice 已导出：page.html")}));
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_FALSE(exports->isRunning());
    }
    // Both rounds chose to open the page, and the desktop's list is not cleared between them, so
    // it holds one entry from each.
    EXPECT_EQ(harness.desktop->opened.size(), 2u);
}

} // namespace
