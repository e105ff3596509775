// The domain tab is open while the term file and the scene file are edited
// in another program; the periodic reload takes the edits in, and then the
// tab is left. What the user changed in the tab and what was changed on disk
// must both be in the files afterwards.
#include "AppHarness.h"
#include "DomainDraftParts.h"
#include "app/DomainSettings.h"
#include "data/ScenePrompt.h"
#include "data/UserTerms.h"
#include "support/QtPrinters.h"
#include "ui/settings/DomainDraft.h"
#include "ui/settings/DomainTexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

class StaleDraftTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(harness.dataDir()));
        editOnDisk(UserTerms::filePath(), "Kubernetes\nClaude\n");
        editOnDisk(ScenePrompt::filePath(), "周会：平台组\n");
        AppState& state = harness.make();
        ASSERT_EQ(state.domain()->userTerms(),
                  (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("Claude")}));
        draft = std::make_unique<DomainDraft>();
        handParts(*draft, state);
        draft->loadInitialDraft();
    }

    // Another program writes the file in place.
    static void editOnDisk(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // What the application state's 10-second timer does.
    void reload() {
        ASSERT_TRUE(waitFor(harness.state().domain()->reloadUserTerms()));
        ASSERT_TRUE(waitFor(harness.state().domain()->reloadScenePrompt()));
    }

    void leaveTab() { draft.reset(); }

    AppHarness harness;
    std::unique_ptr<DomainDraft> draft;
};

TEST_F(StaleDraftTest, AnUntouchedDraftTakesInTheEditAndLeavingKeepsIt) {
    editOnDisk(UserTerms::filePath(), "Kubernetes\nClaude <= 克劳德\nvLLM\n");
    editOnDisk(ScenePrompt::filePath(), "周会：平台组与数据组\n");
    reload();
    EXPECT_EQ(draft->terms(), UserTerms::load());
    EXPECT_EQ(draft->sceneText(), QStringLiteral("周会：平台组与数据组"));
    EXPECT_FALSE(draft->hasUnsavedChanges());

    leaveTab();
    EXPECT_EQ(UserTerms::load(),
              (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("Claude <= 克劳德"),
                           QStringLiteral("vLLM")}));
    EXPECT_EQ(ScenePrompt::load(), QStringLiteral("周会：平台组与数据组"));
}

TEST_F(StaleDraftTest, ChangesOnBothSidesAreMergedWhenTheTabIsLeft) {
    // In the tab: Kubernetes removed, Qwen added, the scene left alone.
    draft->removeDraftTerm(QStringLiteral("kubernetes"));
    draft->setNewTermInput(QStringLiteral("Qwen"));
    // On disk: Claude gets an alias, vLLM comes in, the scene is rewritten.
    editOnDisk(UserTerms::filePath(), "Kubernetes\nClaude <= 克劳德\nvLLM <= 微 LLM\n");
    editOnDisk(ScenePrompt::filePath(), "周会：数据组\n");
    reload();
    EXPECT_EQ(draft->sceneText(), QStringLiteral("周会：数据组"));

    leaveTab();
    EXPECT_EQ(UserTerms::load(),
              (QStringList{QStringLiteral("Claude <= 克劳德"), QStringLiteral("Qwen"),
                           QStringLiteral("vLLM <= 微 LLM")}));
    EXPECT_EQ(harness.state().domain()->userTerms(), UserTerms::load());
    EXPECT_EQ(ScenePrompt::load(), QStringLiteral("周会：数据组"));
}

TEST_F(StaleDraftTest, ASceneEditedOnBothSidesKeepsTheTabsTextAndSaysSo) {
    draft->setSceneText(QStringLiteral("周会：平台组，讨论 GPU 排期"));
    editOnDisk(ScenePrompt::filePath(), "周会：数据组\n");
    editOnDisk(UserTerms::filePath(), "Kubernetes\nClaude\nGemini\n");
    reload();
    // The tab's text stays on screen, and the term list it did not touch
    // follows the disk.
    EXPECT_EQ(draft->sceneText(), QStringLiteral("周会：平台组，讨论 GPU 排期"));
    EXPECT_EQ(draft->terms().size(), 3);

    leaveTab();
    EXPECT_EQ(ScenePrompt::load(), QStringLiteral("周会：平台组，讨论 GPU 排期"));
    EXPECT_EQ(harness.state().session()->notice(), DomainTexts::sceneConflictNotice());
    EXPECT_EQ(UserTerms::load(), (QStringList{QStringLiteral("Kubernetes"),
                                              QStringLiteral("Claude"), QStringLiteral("Gemini")}));
}

TEST_F(StaleDraftTest, TheSaveButtonMergesTooAndTheDraftShowsTheResult) {
    draft->setNewTermInput(QStringLiteral("Qwen"));
    draft->commitPendingTermInput();
    harness.state().domain()->addTerm(QStringLiteral("DeepSeek")); // a term card's "+ 词库"
    EXPECT_EQ(draft->saveButtonLabel(), QStringLiteral("保存并生效"));

    draft->saveDraft(true);
    const QStringList merged{QStringLiteral("Kubernetes"), QStringLiteral("Claude"),
                             QStringLiteral("Qwen"), QStringLiteral("DeepSeek")};
    EXPECT_EQ(UserTerms::load(), merged);
    EXPECT_EQ(draft->terms(), merged);
    EXPECT_FALSE(draft->hasUnsavedChanges());
    EXPECT_EQ(draft->statusBanner(), QStringLiteral("已保存并同步生效（当前词库共 4 词）"));
    // Nothing conflicted in the scene: the state's own notice stands.
    EXPECT_NE(harness.state().session()->notice(), DomainTexts::sceneConflictNotice());
}

} // namespace
