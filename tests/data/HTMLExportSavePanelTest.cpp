/*
 * Runs `presentSavePanel` against a scripted panel instead of a real dialog, and checks what is
 * shown, what is returned and what is remembered. A request goes to the panel, its prepared answer
 * comes back, and the two tick boxes may then be written to Preferences, from which the next
 * dialog takes its starting state. Those stored values outlive a single test, so the fixture
 * clears both keys before each one.
 */
#include "data/HTMLExportSavePanel.h"
#include "ExportSamples.h"
#include "data/Preferences.h"

#include <gtest/gtest.h>

using namespace ExportSamples;
using HTMLExporter::SavePanelAnswer;
using HTMLExporter::SavePanelRequest;

namespace {

// Stands in for the dialog view: records what it was asked to show and
// answers as a user would.
class ScriptedPanel : public HTMLExporter::SavePanel {
public:
    explicit ScriptedPanel(std::optional<SavePanelAnswer> answer) : answer_(std::move(answer)) {}
    // Keeps the request for the checks afterwards and gives the prepared answer whatever was
    // asked. An answer without a value stands for a cancelled dialog.
    std::optional<SavePanelAnswer> run(const SavePanelRequest& request) override {
        shown = request;
        return answer_;
    }
    // Empty until `run` is called, so it also tells whether a dialog was shown at all.
    std::optional<SavePanelRequest> shown;

private:
    std::optional<SavePanelAnswer> answer_;
};

const QString summaryKey = QString::fromLatin1(HTMLExporter::includeAISummaryKey);
const QString openKey = QString::fromLatin1(HTMLExporter::openInBrowserKey);

class HTMLExportSavePanelTest : public ::testing::Test {
protected:
    // Absent keys are the starting point each test counts on, because an absent choice is read as
    // ticked.
    void SetUp() override {
        Preferences::remove(summaryKey);
        Preferences::remove(openKey);
    }
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/page.html"));
};

} // namespace

TEST_F(HTMLExportSavePanelTest, RemembersTheChoicesOfAConfirmedDialog) {
    // The answer takes the tick off the summary and leaves the other on, so the two stored values
    // differ and a mix-up of the keys would show.
    ScriptedPanel panel(SavePanelAnswer{file, false, true});
    const auto choice =
        HTMLExporter::presentSavePanel(session({line(0, QStringLiteral("a"))}), true, panel);

    ASSERT_TRUE(panel.shown);
    EXPECT_EQ(panel.shown->title, QStringLiteral("导出结构化 HTML"));
    EXPECT_EQ(panel.shown->confirmLabel, QStringLiteral("导出"));
    // The name uses the session's start in local time: 05:06:07 UTC is 13:06:07 in Asia/Shanghai,
    // so this holds only when the tests run with that offset.
    EXPECT_EQ(panel.shown->proposedFileName, QStringLiteral("Quillmere-2025-03-04-130607.html"));
    EXPECT_EQ(panel.shown->summaryLabel,
              QStringLiteral("使用 AI 生成结构化总结，并对照术语解释校准转写错词"));
    EXPECT_EQ(panel.shown->openLabel, QStringLiteral("导出完成后在默认浏览器中打开"));
    EXPECT_TRUE(panel.shown->summaryEnabled);
    EXPECT_TRUE(panel.shown->summaryChecked); // absent reads as true
    EXPECT_TRUE(panel.shown->openChecked);

    EXPECT_EQ(choice, (HTMLExporter::SaveChoice{file, false, true}));
    EXPECT_FALSE(HTMLExporter::exportPreference(HTMLExporter::includeAISummaryKey));
    EXPECT_TRUE(HTMLExporter::exportPreference(HTMLExporter::openInBrowserKey));

    // The next dialog starts from what was stored.
    ScriptedPanel next(std::nullopt);
    HTMLExporter::presentSavePanel(session({line(0, QStringLiteral("a"))}), true, next);
    // The box was ticked in the first dialog and is not in this one, so the starting state comes
    // from the stored choice and not from the default.
    EXPECT_FALSE(next.shown->summaryChecked);
}

TEST_F(HTMLExportSavePanelTest, SessionWithoutLinesNeverAsksForASummary) {
    // The answer asks for a summary although the session has a term but no lines; the returned
    // choice must still say no.
    ScriptedPanel panel(SavePanelAnswer{file, true, false});
    const auto choice =
        HTMLExporter::presentSavePanel(session({}, {term(QStringLiteral("GPT"))}), true, panel);
    EXPECT_FALSE(panel.shown->summaryEnabled);
    EXPECT_FALSE(panel.shown->summaryChecked);
    EXPECT_EQ(choice, (HTMLExporter::SaveChoice{file, false, false}));
    EXPECT_EQ(Preferences::value(summaryKey).toBool(), false);
}

TEST_F(HTMLExportSavePanelTest, WithoutAReadyAItheSummaryIsOffAndItsChoiceKept) {
    // Stored beforehand so that the test can tell a choice left alone from one overwritten with
    // the false that is returned below.
    Preferences::setValue(summaryKey, true);
    // Even an answer with the box ticked (it cannot be) summarises nothing.
    ScriptedPanel panel(SavePanelAnswer{file, true, true});
    const auto choice =
        HTMLExporter::presentSavePanel(session({line(0, QStringLiteral("a"))}), false, panel);
    EXPECT_FALSE(panel.shown->summaryEnabled);
    EXPECT_FALSE(panel.shown->summaryChecked);
    // Only the summary is forced off; the file and the wish to open it pass through as answered.
    EXPECT_EQ(choice, (HTMLExporter::SaveChoice{file, false, true}));
    // Once an AI answers again the box starts ticked, as the user left it.
    ScriptedPanel next(std::nullopt);
    HTMLExporter::presentSavePanel(session({line(0, QStringLiteral("a"))}), true, next);
    EXPECT_TRUE(next.shown->summaryEnabled);
    // Had the forced false been stored, this box would start without its tick.
    EXPECT_TRUE(next.shown->summaryChecked);
}

TEST_F(HTMLExportSavePanelTest, CancelOrNoFileRemembersNothing) {
    // Two ways to end without a file: no answer at all, and a confirmed answer whose URL is empty.
    for (const std::optional<SavePanelAnswer>& answer :
         {std::optional<SavePanelAnswer>(),
          std::optional<SavePanelAnswer>(SavePanelAnswer{{}, false, false})}) {
        ScriptedPanel panel(answer);
        EXPECT_FALSE(
            HTMLExporter::presentSavePanel(session({line(0, QStringLiteral("a"))}), true, panel));
        // Asks whether the key exists, because reading the preference would give true for an
        // absent key and hide the difference.
        EXPECT_FALSE(Preferences::contains(summaryKey));
        EXPECT_FALSE(Preferences::contains(openKey));
    }
}

TEST_F(HTMLExportSavePanelTest, StoredValuesThatAreNotBooleansReadAsTrue) {
    // Only a false boolean or the text "false" reads as false. The number 0 reads as true,
    // although QVariant's own conversion to bool would make it false, so the stored type matters.
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(false), false}, {QVariant(QStringLiteral("false")), false},
        {QVariant(true), true},   {QVariant(QStringLiteral("nope")), true},
        {QVariant(0), true},
    };
    for (const auto& [stored, expected] : cases) {
        Preferences::setValue(openKey, stored);
        EXPECT_EQ(HTMLExporter::exportPreference(HTMLExporter::openInBrowserKey), expected)
            << stored.toString().toStdString();
    }
}
