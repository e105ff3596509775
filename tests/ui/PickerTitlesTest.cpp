// The header's pickers: the source pill by source and device list, the
// language titles, and the scene-and-terms pill.
#include "ui/panel/PickerTitles.h"
#include "data/ScenePrompt.h"

#include <gtest/gtest.h>

namespace {

using Kind = AudioSource::Kind;

// Feeds fixed sources, preset names and scene-and-term pairs to the PickerTitles functions and
// compares the texts, icons and highlights they return, with no window or application state
// involved. Larger sets of cases sit in tables, and a failing row prints its title or name. The
// two devices here are shared by the source rows, which vary the list to hold none, one or both of
// them.
const AudioInputDevice usb{.id = 3, .uid = "usb-1", .name = "USB 麦克风"};
const AudioInputDevice builtIn{.id = 1, .uid = "builtin", .name = "内置麦克风"};

// The device is named only when the list holds more than one and the uid is found in it; an
// unknown uid or an empty list falls back to the general title. The name is shortened by turning
// 麦克风 into 麦, not by a fixed length: USB 麦克风 becomes USB 麦, and 内置麦克风 becomes 内置麦.
TEST(PickerTitles, SourcePillNamesTheDeviceOnlyAmongSeveral) {
    const struct {
        AudioSource source;
        std::vector<AudioInputDevice> devices;
        const char* title;
    } cases[] = {
        {AudioSource::system(), {usb, builtIn}, "系统声音"},
        {AudioSource::microphone("usb-1"), {usb}, "外部声音"},
        {AudioSource::microphone("usb-1"), {usb, builtIn}, "外部 · USB 麦"},
        {AudioSource::microphone("builtin"), {usb, builtIn}, "外部 · 内置麦"},
        {AudioSource::microphone("gone"), {usb, builtIn}, "外部声音"},
        {AudioSource::microphone("usb-1"), {}, "外部声音"},
        {AudioSource::systemAndMic("usb-1"), {usb}, "系统 + 外部声音"},
        {AudioSource::systemAndMic("usb-1"), {usb, builtIn}, "系统+外部 · USB 麦"},
        {AudioSource::systemAndMic("USB-1"),
         {usb, builtIn},
         "系统 + 外部声音"}, // uids compare exactly
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PickerTitles::sourcePillTitle(c.source, c.devices), QString::fromUtf8(c.title))
            << c.title;
    }
}

// Only the combined kind is highlighted; a microphone alone is not, although it differs from plain
// system sound.
TEST(PickerTitles, SourceIconAndHighlight) {
    EXPECT_EQ(PickerTitles::sourceIcon(Kind::System), "speaker.wave.2.fill");
    EXPECT_EQ(PickerTitles::sourceIcon(Kind::Microphone), "mic.fill");
    EXPECT_EQ(PickerTitles::sourceIcon(Kind::SystemAndMic), "person.2.wave.2.fill");
    EXPECT_FALSE(PickerTitles::sourceHighlighted(Kind::System));
    EXPECT_FALSE(PickerTitles::sourceHighlighted(Kind::Microphone));
    EXPECT_TRUE(PickerTitles::sourceHighlighted(Kind::SystemAndMic));
}

// Up to seven characters stay whole; from eight on, the first six are kept and an ellipsis
// follows, so the result never exceeds seven. The six flags fit as six characters although they
// take 24 UTF-16 units, which a count by QString::size() would have cut.
TEST(PickerTitles, PresetNamesAreCutByUserPerceivedCharacters) {
    const struct {
        QString name, shown;
    } cases[] = {
        {"七个字的名字啊", "七个字的名字啊"},  // 7: whole
        {"云原生与后端架构", "云原生与后端…"}, // 8: cut to 6
        {"AI 与大模型工程", "AI 与大模…"},
        // A flag (two code points) and a family emoji (seven) count one each.
        {"🇨🇳🇯🇵🇺🇸🇩🇪🇫🇷🇬🇧", "🇨🇳🇯🇵🇺🇸🇩🇪🇫🇷🇬🇧"},
        {"👨‍👩‍👧‍👦语音识别工程团队",
         "👨‍👩‍👧‍👦语音识别工…"},
        // A combining accent stays with its letter at the cut.
        {"cafe\u0301s et thés", "cafe\u0301s …"},
        {"abcde\u0301fgh", "abcde\u0301f…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PickerTitles::presetShortName(c.name), c.shown) << c.name.toStdString();
    }
}

TEST(PickerTitles, ScenePillTitleTitleIconAndHighlight) {
    const QList<ScenePrompt::Preset>& presets = ScenePrompt::presets();
    // The rows below depend on the order of the preset table: moving an entry changes which prompt
    // these indexes pick and which name the pill shows first.
    const QString cloud = presets.at(1).prompt; // 云原生与后端架构
    const QString ai = presets.at(0).prompt;    // AI 与大模型工程
    const QString hardware = presets.at(3).prompt;
    // Only the number of terms reaches the title, and 120 shows that a three-digit count is
    // written out in full.
    QStringList hundredTwenty;
    for (int i = 0; i < 120; ++i) {
        hundredTwenty << QStringLiteral("term%1").arg(i);
    }
    const QStringList five{"a", "b", "c", "d", "e"};
    // A scene is recognised by the preset prompts it contains, and other text counts as a custom
    // scene. With several presets, the first one's shortened name is followed by the number of the
    // others: three prompts give +2. The term count comes last, as in +1·5词.
    const struct {
        QString scene;
        QStringList terms;
        const char* title;
        const char* icon;
        bool highlighted;
    } cases[] = {
        {{}, {}, "行业与词库", "character.book.closed", false},
        {{}, five, "词库 5 词", "sparkles", true},
        {"我们在聊天气", five, "自定义场景·5词", "sparkles", true},
        {"我们在聊天气", {}, "自定义场景", "sparkles", true},
        {cloud, {}, "云原生与后端…", "sparkles", true},
        {cloud, hundredTwenty, "云原生与后端…·120词", "sparkles", true},
        // Table order decides the first preset, whatever the scene's order.
        {hardware + "\n" + cloud + "\n" + ai, {}, "AI 与大模…+2", "sparkles", true},
        {ai + "\n" + cloud, five, "AI 与大模…+1·5词", "sparkles", true},
    };
    // All three functions get the same pair, so title, icon and highlight are checked to agree:
    // the book icon and no highlight appear only when scene and terms are both empty.
    for (const auto& c : cases) {
        EXPECT_EQ(PickerTitles::scenePillTitle(c.scene, c.terms), QString::fromUtf8(c.title))
            << c.title;
        EXPECT_EQ(PickerTitles::sceneIcon(c.scene, c.terms), QString::fromUtf8(c.icon)) << c.title;
        EXPECT_EQ(PickerTitles::sceneIsSet(c.scene, c.terms), c.highlighted) << c.title;
    }
    // Its name for a screen reader says "行业与词库" once.
    EXPECT_EQ(PickerTitles::scenePillName(QStringLiteral("行业与词库")),
              QStringLiteral("行业与词库"));
    // A title that differs from the general name gets that name put in front, so the spoken text
    // still says what the pill is for.
    EXPECT_EQ(PickerTitles::scenePillName(QStringLiteral("词库 5 词")),
              QStringLiteral("行业与词库：词库 5 词"));
    // An empty title gives the general name alone, with no trailing colon.
    EXPECT_EQ(PickerTitles::scenePillName({}), QStringLiteral("行业与词库"));
}

TEST(PickerTitles, LanguageTitles) {
    using Language = StateEnums::AudioLanguage;
    EXPECT_EQ(PickerTitles::languageTitle(Language::Auto), "中英自动");
    EXPECT_EQ(PickerTitles::languageTitle(Language::Zh), "中文");
    EXPECT_EQ(PickerTitles::languageTitle(Language::En), "英文");
}

} // namespace
