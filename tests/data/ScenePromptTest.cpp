#include "data/ScenePrompt.h"
#include "data/DataFolder.h"
#include "data/UserTerms.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

using ScenePrompt::Category;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const ScenePrompt::Preset& presetWithId(const char* id) {
    for (const auto& preset : ScenePrompt::presets()) {
        if (preset.id == QLatin1String(id)) {
            return preset;
        }
    }
    throw std::runtime_error(id);
}

QByteArray readSceneFile() {
    QFile f(ScenePrompt::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeSceneFile(const QByteArray& bytes) {
    ASSERT_TRUE(DataFolder::ensureExists());
    QFile f(ScenePrompt::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

const QByteArray header =
    "# 场景提示词：告诉模型当前在听什么领域的内容，帮助提取并校准对应领域的专业术语。\n"
    "# 可在应用内「行业与词库」面板直接选择预设、叠加多领域或自由编辑，# 开头为注释。\n";

} // namespace

TEST(ScenePresets, TableHasSixteenRowsInOrderWithTheirSampleTerms) {
    struct Row {
        const char* id;
        Category category;
        int sampleTerms;
    };
    const Row expected[] = {
        {"ai", Category::tech, 28},
        {"cloud_backend", Category::tech, 26},
        {"frontend_client", Category::tech, 24},
        {"hardware", Category::tech, 25},
        {"data_infra", Category::tech, 24},
        {"security", Category::tech, 24},
        {"finance", Category::business, 26},
        {"vc_legal", Category::business, 24},
        {"global", Category::business, 24},
        {"ecommerce_supply", Category::business, 23},
        {"biomed", Category::frontier, 26},
        {"robotics_ad", Category::frontier, 23},
        {"web3", Category::frontier, 22},
        {"gamedev_media", Category::frontier, 22},
        {"general", Category::general, 22},
        {"academic", Category::general, 22},
    };
    const auto& table = ScenePrompt::presets();
    ASSERT_EQ(table.size(), 16);
    QSet<QString> prompts;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const auto& p = table[i];
        SCOPED_TRACE(p.id.toStdString());
        EXPECT_EQ(p.id, QLatin1String(expected[i].id));
        EXPECT_EQ(p.category, expected[i].category);
        EXPECT_EQ(p.sampleTerms.size(), expected[i].sampleTerms);
        for (const QString* field : {&p.icon, &p.name, &p.subtitle, &p.prompt}) {
            EXPECT_FALSE(field->trimmed().isEmpty());
            EXPECT_EQ(*field, field->trimmed());
        }
        prompts.insert(p.prompt);
        // Every sample term is a line of the term-list grammar that keeps
        // its canonical as written, and imports as itself.
        for (const QString& term : p.sampleTerms) {
            const auto entry = UserTerms::parseLine(term);
            ASSERT_TRUE(entry) << term.toStdString();
            EXPECT_EQ(UserTerms::entryLine(*entry), term);
            EXPECT_EQ(UserTerms::normalizedLines(term), QStringList{term});
        }
    }
    EXPECT_EQ(prompts.size(), 16);
    // A few rows spelled out, for the characters most easily mistyped.
    EXPECT_EQ(presetWithId("hardware").sampleTerms.first(),
              u("Vera Rubin <= Vera Ruben, 薇拉鲁宾"));
    EXPECT_EQ(UserTerms::parseLine(presetWithId("ai").sampleTerms.first())->aliases,
              (QStringList{u("Light M"), u("Night LM"), u("Lite LLM")}));
    EXPECT_EQ(presetWithId("global").icon, u("globe.asia.australia"));
    EXPECT_EQ(presetWithId("finance").subtitle, u("Earnings Call、估值模型、宏观与财务指标"));
    EXPECT_TRUE(presetWithId("academic").prompt.endsWith(u("国际顶会与期刊常用术语。")));
}

TEST(ScenePresets, CategoriesFilterTheTable) {
    const auto all = ScenePrompt::allCategories();
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(ScenePrompt::rawValue(Category::business), u("商业\u00B7金融\u00B7法务"));
    for (Category c : all) {
        EXPECT_EQ(ScenePrompt::categoryFromRawValue(ScenePrompt::rawValue(c)), c);
    }
    for (const char* raw : {"", "all", "商业.金融.法务", "AI与软硬件", "全部 "}) {
        EXPECT_FALSE(ScenePrompt::categoryFromRawValue(u(raw))) << raw;
    }
    EXPECT_EQ(ScenePrompt::presets(Category::all), ScenePrompt::presets());
    EXPECT_EQ(ScenePrompt::presets(Category::tech), ScenePrompt::presets().mid(0, 6));
    EXPECT_EQ(ScenePrompt::presets(Category::business).size(), 4);
    EXPECT_EQ(ScenePrompt::presets(Category::frontier).size(), 4);
    EXPECT_EQ(ScenePrompt::presets(Category::general), ScenePrompt::presets().mid(14, 2));
}

TEST(ScenePresets, ActivePresetsAndStacking) {
    const QString cloud = presetWithId("cloud_backend").prompt;
    const QString security = presetWithId("security").prompt;
    const QString scene = ScenePrompt::appending(cloud, ScenePrompt::appending(security, u("  ")));
    EXPECT_EQ(scene, security + u("\n") + cloud);
    const auto active = ScenePrompt::activePresets(u("\n") + scene + u("  "));
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0].id, u("cloud_backend"));
    EXPECT_EQ(active[1].id, u("security"));

    EXPECT_TRUE(ScenePrompt::activePresets(cloud.left(cloud.size() - 1)).isEmpty());
    EXPECT_TRUE(ScenePrompt::activePresets(u(" \n ")).isEmpty());

    EXPECT_EQ(ScenePrompt::appending(cloud, scene), scene); // stacked once only
    EXPECT_EQ(ScenePrompt::appending(u("  "), u(" scene ")), u("scene"));
    EXPECT_EQ(ScenePrompt::appending(u(" p "), QString()), u("p"));
}

class ScenePromptFileTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(DataFolder::path()).removeRecursively(); }
    void TearDown() override { QDir(DataFolder::path()).removeRecursively(); }
};

TEST_F(ScenePromptFileTest, SavesTheHeaderAndTrimmedTextAndLoadsWithoutComments) {
    EXPECT_EQ(ScenePrompt::load(), QString());
    ScenePrompt::ensureFile();
    EXPECT_EQ(readSceneFile(), header);
    EXPECT_EQ(ScenePrompt::load(), QString());

    ScenePrompt::save(u("\n  云原生评审\n\n\t第二段  \n"));
    EXPECT_EQ(readSceneFile(), header + "云原生评审\n\n\t第二段\n");
    EXPECT_EQ(ScenePrompt::load(), u("云原生评审\n第二段"));

    ScenePrompt::ensureFile(); // leaves an existing file alone
    EXPECT_EQ(ScenePrompt::load(), u("云原生评审\n第二段"));

    ScenePrompt::save(u(" \n\t"));
    EXPECT_EQ(readSceneFile(), header);
}

TEST_F(ScenePromptFileTest, ReadsHandEditedAndBrokenFiles) {
    writeSceneFile("# mine\n\n   \tline one\t\n  # indented comment\n\nline two\n");
    EXPECT_EQ(ScenePrompt::load(), u("line one\nline two"));
    writeSceneFile("valid\n\xc3\x28 invalid\n");
    EXPECT_EQ(ScenePrompt::load(), QString());
}
