// The AI tab's cloud card and the connection-test lines, on a state built on
// fakes.
#include "ui/settings/AITabModel.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "support/QtPrinters.h"
#include "ui/settings/ConnectionTestLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CloudCardRules, TheAddressSelectsAtMostOneChip) {
    struct Case {
        QString url;
        int preset;
    };
    // clang-format off
    const Case cases[] = {
        {QStringLiteral("https://api.deepseek.com"), 0},
        {QStringLiteral("HTTPS://API.DeepSeek.com/"), 0},
        {QStringLiteral("  https://api.siliconflow.cn/v1// "), 1},
        {QStringLiteral("/https://api.openai.com/v1"), 2},
        {QStringLiteral("https://openrouter.ai/api/v1"), 3},
        // Only slashes and spaces are trimmed, and nothing is parsed.
        {QStringLiteral("https://api.openai.com/v1/chat"), -1},
        {QStringLiteral("\thttps://api.openai.com/v1"), -1},
        {QStringLiteral("http://api.deepseek.com"), -1},
        {QString(), -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The same lines run for every row, so the trace is what tells a failure's address.
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(AITabModel::presetMatching(c.url), c.preset);
    }
}

// This is a text search that ignores case, not a comparison of hosts: the proxy address carries
// deepseek.com only in its path and still shows the row. The rule is looser than the one for
// chips, so the row can show while no chip is selected.
TEST(CloudCardRules, TheThinkingRowShowsForTheDeepSeekDomainAnywhereInTheAddress) {
    struct Case {
        QString url;
        bool shown;
    };
    // clang-format off
    const Case cases[] = {
        {QStringLiteral("https://api.deepseek.com"), true},
        {QStringLiteral("HTTPS://API.DEEPSEEK.COM/v1"), true},
        {QStringLiteral("https://proxy.example.org/deepseek.com/v1"), true},
        {QStringLiteral("https://api.deepseek.cn"), false},
        {QStringLiteral("https://api.openai.com/v1"), false},
        {QString(), false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(AITabModel::showsThinkingRow(c.url), c.shown);
    }
}

// Levels are matched with their exact case. "LOW" is therefore as unknown as "medium" or an empty
// string, and each of them gets the title of high.
TEST(CloudCardRules, TheEffortTitleNamesTheThreeLevelsAndHighForAnythingElse) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("low"), QStringLiteral("低")},   {QStringLiteral("high"), QStringLiteral("高")},
        {QStringLiteral("max"), QStringLiteral("最高")}, {QStringLiteral("medium"), QStringLiteral("高")},
        {QStringLiteral("LOW"), QStringLiteral("高")},   {QString(), QStringLiteral("高")},
    };
    for (const auto& [effort, title] : cases) {
        EXPECT_EQ(AITabModel::effortTitle(effort), title) << effort.toStdString();
    }
    // The list of levels and the title function have to agree. A level added to the list but not
    // to effortTitle would get the title of high and fail in the loop below.
    const auto levels = AITabModel::effortLevels();
    ASSERT_EQ(levels.size(), 3u);
    for (const auto& level : levels) {
        // The stored values are plain ASCII, so Latin-1 decodes them, while the Chinese titles
        // have to be read as UTF-8.
        EXPECT_EQ(AITabModel::effortTitle(QString::fromLatin1(level.value)), QString::fromUtf8(level.title));
    }
}

// The menu differs from the title on an unknown level: "medium" is titled as high, yet no row is
// checked for it.
TEST(CloudCardRules, TheEffortMenuChecksTheStoredLevelOnly) {
    // Gathers the value of every checked row, so that one comparison proves both which row is
    // marked and that no second one is.
    const auto checked = [](const QString& effort) {
        QStringList marked;
        for (const ChoiceMenuRow& row : AITabModel::effortMenuRows(effort)) {
            if (row.isChecked) {
                marked.push_back(*row.selects);
            }
        }
        return marked;
    };
    EXPECT_EQ(checked(QStringLiteral("high")), QStringList{QStringLiteral("high")});
    EXPECT_EQ(checked(QStringLiteral("max")), QStringList{QStringLiteral("max")});
    EXPECT_EQ(checked(QStringLiteral("medium")), QStringList());
    const auto rows = AITabModel::effortMenuRows(QStringLiteral("low"));
    ASSERT_EQ(rows.size(), 3u);
    // The rows run low, high, max. Each carries the title shown, the check mark, the separator
    // flag and the value that a choice stores.
    EXPECT_EQ(rows[0], (ChoiceMenuRow{QStringLiteral("低"), true, false, QStringLiteral("low")}));
    EXPECT_EQ(rows[2], (ChoiceMenuRow{QStringLiteral("最高"), false, false, QStringLiteral("max")}));
}

TEST(CloudCard, APresetFillsAddressAndModelClearsTheResultAndKeepsTheKey) {
    AppHarness harness;
    AppState& state = harness.make();
    state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(QStringLiteral("sk-kept"), AppStateTestAccess::key());
    // The trailing slash is trimmed for matching, so chip 0 is already selected before any preset
    // is applied.
    state.backends()->assignCloudBaseURL(QStringLiteral("https://api.deepseek.com/"),
                                         AppStateTestAccess::key());
    state.backends()->assignDeepSeekThinking(true, AppStateTestAccess::key());
    state.backends()->assignDeepSeekEffort(QStringLiteral("max"), AppStateTestAccess::key());
    // A result has to be present first, or the later check for nullopt would pass with nothing
    // cleared.
    AppStateTestAccess::setLlmTestResult(state,
                                         ConnectionTestResult{true, QStringLiteral("连接成功！")});
    // The model gets its parts after the state is filled, so its first answers come from values
    // already stored and not from change signals.
    AITabModel model;
    model.setBackends(state.backends());
    model.setConnectionTests(state.connectionTests());
    EXPECT_EQ(model.selectedPreset(), 0);
    EXPECT_TRUE(model.showsThinkingRow());

    // Preset 2 replaces the address and the model name. The thinking row goes because the new
    // address lacks deepseek.com, while the thinking switch and the effort stay stored behind it.
    model.applyCloudPreset(2);
    EXPECT_EQ(state.backends()->cloudBaseURL(), QStringLiteral("https://api.openai.com/v1"));
    EXPECT_EQ(state.backends()->deepSeekModel(), QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(state.backends()->deepSeekKey(), QStringLiteral("sk-kept"));
    EXPECT_EQ(state.connectionTests()->llmTestResult(), std::nullopt);
    EXPECT_EQ(model.selectedPreset(), 2);
    EXPECT_FALSE(model.showsThinkingRow());

    // Back to DeepSeek: the row returns with what was stored.
    model.applyCloudPreset(0);
    // The preset writes its own spelling of the address, without the slash that was stored at the
    // start.
    EXPECT_EQ(state.backends()->cloudBaseURL(), QStringLiteral("https://api.deepseek.com"));
    EXPECT_TRUE(model.showsThinkingRow());
    EXPECT_TRUE(state.backends()->deepSeekThinking());
    // Called without an argument, effortTitle reads the stored level, here still "max", so hiding
    // the row has not reset it.
    EXPECT_EQ(model.effortTitle(), QStringLiteral("最高"));
}

// A shown result speaks for the key, address and model it was obtained with, so changing one of
// those drops it. Thinking and effort leave it in place.
TEST(CloudCard, EditsOfKeyAddressAndModelClearTheResultButThinkingAndEffortDoNot) {
    struct Case {
        const char* name;
        // Each edit is held as a function so that it can run later, on the model built for its own
        // row.
        std::function<void(AITabModel&)> edit;
        bool clears;
    };
    const Case cases[] = {
        {"key", [](AITabModel& m) { m.editKey(QStringLiteral("sk-1")); }, true},
        {"address", [](AITabModel& m) { m.editBaseURL(QStringLiteral("https://api.deepseek.com/v")); }, true},
        {"model", [](AITabModel& m) { m.editModel(QStringLiteral("deepseek-reasoner")); }, true},
        {"thinking", [](AITabModel& m) { m.setThinking(true); }, false},
        {"effort", [](AITabModel& m) { m.setEffort(QStringLiteral("high")); }, false},
    };
    const ConnectionTestResult shown{false, QStringLiteral("连接失败：超时")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets a fresh state, because a result cleared by one edit would hide whether
        // the next one clears it.
        AppHarness harness;
        AppState& state = harness.make();
        AITabModel model;
        model.setBackends(state.backends());
        model.setConnectionTests(state.connectionTests());
        // The result is set after the model has its parts, so that connecting them cannot be what
        // clears it.
        AppStateTestAccess::setLlmTestResult(state, shown);
        c.edit(model);
        // For the edits that keep the result the whole value is compared, so a changed message
        // would fail as well as a missing one.
        EXPECT_EQ(state.connectionTests()->llmTestResult(),
                  c.clears ? std::nullopt : std::optional(shown));
    }
}

// No state is handed over here: whether the key is revealed is kept in the model itself and starts
// as false. The icon and the tooltip both follow from that one flag.
TEST(CloudCard, TheEyeButtonShowsTheKeyAndSaysWhatItWillDoNext) {
    AITabModel model;
    EXPECT_FALSE(model.revealKey());
    EXPECT_EQ(model.eyeIcon(), QStringLiteral("eye"));
    EXPECT_EQ(model.eyeToolTip(), QStringLiteral("显示密钥以便核对是否粘错"));
    model.setRevealKey(true);
    EXPECT_EQ(model.eyeIcon(), QStringLiteral("eye.slash"));
    EXPECT_EQ(model.eyeToolTip(), QStringLiteral("隐藏密钥"));
}

// The two tests differ in two places. With no result the language model's line gives a hint, while
// the transcription line is just a default-built one. A failure is an error for the language model
// but only a warning for transcription.
TEST(ConnectionTestLines, EachOutcomeAndTheAbsenceOfOne) {
    using Tone = ConnectionTestLine::Tone;
    const ConnectionTestResult ok{true, QStringLiteral("连接成功！")};
    const ConnectionTestResult failed{false, QStringLiteral("连接失败：超时")};
    const QString check = QStringLiteral("checkmark.circle.fill");
    const QString triangle = QStringLiteral("exclamationmark.triangle.fill");
    struct Case {
        const char* name;
        // Both lines are built in the table, so the loop needs only one comparison for the two
        // factories.
        ConnectionTestLine line;
        ConnectionTestLine expected;
    };
    // clang-format off
    const Case cases[] = {
        {"model, none yet", ConnectionTestLine::forLanguageModel(std::nullopt),
         {true, QStringLiteral("点击发送一句测试文本，验证密钥与模型是否可正常纠错"), QString(), Tone::Hint}},
        {"model, ok", ConnectionTestLine::forLanguageModel(ok), {true, ok.message, check, Tone::Success}},
        {"model, failed", ConnectionTestLine::forLanguageModel(failed), {true, failed.message, triangle, Tone::Error}},
        {"transcription, none yet", ConnectionTestLine::forTranscription(std::nullopt), {}},
        {"transcription, ok", ConnectionTestLine::forTranscription(ok), {true, ok.message, check, Tone::Success}},
        {"transcription, failed", ConnectionTestLine::forTranscription(failed),
         {true, failed.message, triangle, Tone::Warning}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, c.expected);
    }
}

} // namespace
