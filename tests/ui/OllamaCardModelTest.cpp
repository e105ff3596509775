// The AI tab's Ollama card, on a state built on fakes.
#include "ui/settings/OllamaCardModel.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Area = OllamaCardModel::PullArea;

// One card model serves all cases, so every case must set each input it depends on. The first and
// last cases differ only in the pull status: the running pull replaces the missing-model box and
// leaves the title and the missing list as they were.
TEST(OllamaCardRules, WhatTheCardShowsForEachServerAndModelState) {
    struct Case {
        const char* name;
        QStringList installed;
        QString model;
        // No value means that no pull runs; passing it on also clears a pull set by an earlier
        // case.
        std::optional<QString> pullStatus;
        QString status;
        QString title;
        Area area;
        // The missing names keep the order in which the card recommends them, whatever the order
        // of the installed list.
        QStringList missing;
    };
    const QString qwen35 = QStringLiteral("qwen3.5:4b");
    const QString qwen25 = QStringLiteral("qwen2.5:7b");
    const QString qwen3 = QStringLiteral("qwen3:4b");
    // clang-format off
    const Case cases[] = {
        {"no models", {}, qwen35, std::nullopt, QStringLiteral("已连接本机 Ollama 服务（已安装 0 个模型）"),
         QStringLiteral("qwen3.5:4b（未下载）"), Area::MissingModelBox, {qwen35, qwen25, qwen3}},
        {"current installed, two recommended missing", {qwen25, QStringLiteral("llama3:8b")}, qwen25,
         std::nullopt, QStringLiteral("已连接本机 Ollama 服务（已安装 2 个模型）"), qwen25, Area::OtherModelsRow,
         {qwen35, qwen3}},
        {"all recommended installed", {qwen3, qwen25, qwen35}, qwen3, std::nullopt,
         QStringLiteral("已连接本机 Ollama 服务（已安装 3 个模型）"), qwen3, Area::None, {}},
        // A name without a tag counts as installed with ":latest".
        {"untagged current model", {QStringLiteral("mistral:latest")}, QStringLiteral("Mistral"), std::nullopt,
         QStringLiteral("已连接本机 Ollama 服务（已安装 1 个模型）"), QStringLiteral("Mistral"),
         Area::OtherModelsRow, {qwen35, qwen25, qwen3}},
        {"a pull runs", {}, qwen35, QStringLiteral("pulling manifest"),
         QStringLiteral("已连接本机 Ollama 服务（已安装 0 个模型）"), QStringLiteral("qwen3.5:4b（未下载）"),
         Area::PullBox, {qwen35, qwen25, qwen3}},
    };
    // clang-format on
    AppHarness harness;
    AppState& state = harness.make();
    AppStateTestAccess::setOllamaListing(state, true, {});
    OllamaCardModel model;
    model.setBackends(state.backends());
    model.setOllama(state.ollama());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listing, the chosen model and the pull are all written before the card is read, so
        // nothing carries over from the case before.
        AppStateTestAccess::setOllamaListing(state, true, c.installed);
        state.backends()->assignOllamaModel(c.model, AppStateTestAccess::key());
        AppStateTestAccess::setOllamaPull(state, c.pullStatus);
        EXPECT_EQ(model.statusText(), c.status);
        EXPECT_EQ(model.hasInstalledModels(), !c.installed.isEmpty());
        EXPECT_EQ(model.modelTitle(), c.title);
        EXPECT_EQ(model.pullArea(), c.area);
        EXPECT_EQ(model.missingRecommendedModels(), c.missing);
    }
    // Only the reachable flag changes here: the installed list is handed back as it is, and the
    // last case's pull is still set. The status text must follow the flag alone.
    AppStateTestAccess::setOllamaListing(state, false, state.ollama()->installedModels());
    EXPECT_EQ(model.statusText(), QStringLiteral("未检测到 Ollama 在后台运行"));
}

// The same pull is reported twice, first without a fraction and then with 0.35. The words of the
// status are equal, so only the fraction can switch the bar on.
TEST(OllamaCardRules, APullShowsABarOnlyWhileTheServerReportsAFraction) {
    AppHarness harness;
    AppState& state = harness.make();
    OllamaCardModel model;
    model.setBackends(state.backends());
    model.setOllama(state.ollama());
    AppStateTestAccess::setOllamaPull(state, QStringLiteral("pulling manifest"));
    EXPECT_FALSE(model.pullDeterminate());
    AppStateTestAccess::setOllamaPull(state, QStringLiteral("pulling manifest"), 0.35);
    EXPECT_TRUE(model.pullDeterminate());
    EXPECT_DOUBLE_EQ(model.pullFraction(), 0.35);
}

// "Checking" lasts until the check ends, however it ends: with an answer, or
// cancelled because the state went first.
TEST(OllamaCardRules, ACheckEndsWithItsAnswerOrWithTheStateGone) {
    // Each round builds its own harness and card, because destroying the state leaves nothing to
    // use again. In the second round the card outlives the state it was bound to and must still
    // leave "checking".
    for (const bool stateGoes : {false, true}) {
        SCOPED_TRACE(stateGoes ? "state gone" : "answered");
        AppHarness harness;
        AppState& state = harness.make();
        OllamaCardModel model;
        model.setBackends(state.backends());
        model.setOllama(state.ollama());
        model.refreshStatus();
        // Without this the wait below could succeed at once for a check that had never begun.
        ASSERT_TRUE(model.checking());
        if (stateGoes) {
            harness.destroy();
        }
        EXPECT_TRUE(waitUntil([&] { return !model.checking(); }, 30000));
    }
}

// Being installed and being checked are two tests. "mistral" is covered by "mistral:latest", so no
// row is added for it, but no title equals it and nothing is checked. "qwen3:4b" is not covered,
// so a separator and a checked row without a value to select are added.
TEST(OllamaCardRules, TheModelMenuMarksOnlyAnExactNameAndOffersNothingForAMissingOne) {
    const QStringList installed{QStringLiteral("qwen2.5:7b"), QStringLiteral("mistral:latest")};
    // Both rows are the unchecked form; the first case rebuilds the qwen row with its check set.
    const ChoiceMenuRow qwen{QStringLiteral("qwen2.5:7b"), false, false, QStringLiteral("qwen2.5:7b")};
    const ChoiceMenuRow mistral{QStringLiteral("mistral:latest"), false, false, QStringLiteral("mistral:latest")};
    struct Case {
        const char* name;
        QString model;
        std::vector<ChoiceMenuRow> rows;
    };
    // clang-format off
    const Case cases[] = {
        {"an installed model", QStringLiteral("qwen2.5:7b"),
         {{qwen.title, true, false, qwen.selects}, mistral}},
        // Installed through ":latest", yet no row is exactly its name.
        {"a name without its tag", QStringLiteral("mistral"), {qwen, mistral}},
        {"a model not installed", QStringLiteral("qwen3:4b"),
         {qwen, mistral, ChoiceMenuRow::separator(), {QStringLiteral("qwen3:4b（未下载）"), true, false, std::nullopt}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OllamaCardModel::modelMenuRows(c.model, installed), c.rows);
    }
}

} // namespace
