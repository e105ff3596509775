// The panel frame's rules as tables: the banner slots, the split between
// transcript and terms, the follow rule, the footer's texts and buttons.
#include "ui/panel/PanelRules.h"
#include "ui/panel/BannerContent.h"
#include "ui/panel/BannerSlots.h"
#include "ui/panel/EngineStatus.h"
#include "ui/panel/ExportControls.h"
#include "ui/panel/ScrollFollow.h"
#include "ui/panel/StartStopButton.h"
#include "ui/panel/TermsSplit.h"

#include "ui/panel/PanelRules.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using BannerSlots::Facts;

QStringList names(const Facts& facts) {
    QStringList out;
    for (const BannerSlots::Slot slot : BannerSlots::visible(facts)) {
        out << BannerSlots::name(slot);
    }
    return out;
}

TEST(BannerSlots, EachConditionAloneShowsItsSlot) {
    const struct {
        Facts facts;
        QStringList shown;
    } cases[] = {
        {{}, {}},
        {{.needsScreenPermission = true}, {"screenPermission"}},
        {{.needsMicPermission = true}, {"micPermission"}},
        {{.localEngine = true, .localModelInstalled = false}, {"localModel"}},
        {{.updateAnnounced = true}, {"update"}},
        {{.notice = true}, {"notice"}},
        {{.deletedLine = true}, {"undoDelete"}},
        {{.termSuggestion = true}, {"termSuggestion"}},
        {{.failed = true}, {"error"}},
        {{.recognizerFailing = true}, {"recognizerFailure"}},
        {{.viewingHistory = true}, {"historyReview"}},
        {{.exportRunning = true}, {"exportProgress"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(c.facts), c.shown) << c.shown.join(',').toStdString();
    }
}

TEST(BannerSlots, ModelCardFollowsTheEngineTheModelAndTheDownload) {
    const struct {
        bool local, installed, downloading, shown;
    } cases[] = {
        {false, false, false, false}, // the remote engine needs no model
        {false, false, true, false},  {true, false, false, true}, {true, true, false, false},
        {true, true, true, true}, // a download of an installed model still shows its progress
    };
    for (const auto& c : cases) {
        const Facts facts{.localEngine = c.local,
                          .localModelInstalled = c.installed,
                          .modelDownloadRunning = c.downloading};
        EXPECT_EQ(names(facts).contains("localModel"), c.shown)
            << c.local << c.installed << c.downloading;
    }
}

TEST(BannerSlots, AllAtOnceStackInTheirFixedOrderWithOneUndoOrSuggestion) {
    Facts all{.needsScreenPermission = true,
              .needsMicPermission = true,
              .localEngine = true,
              .localModelInstalled = false,
              .modelDownloadRunning = true,
              .updateAnnounced = true,
              .notice = true,
              .deletedLine = true,
              .termSuggestion = true,
              .failed = true,
              .recognizerFailing = true,
              .viewingHistory = true,
              .exportRunning = true};
    EXPECT_EQ(names(all), (QStringList{"screenPermission", "micPermission", "localModel", "update",
                                       "notice", "undoDelete", "error", "recognizerFailure",
                                       "historyReview", "exportProgress"}));
    // Once the undo offer is gone, the suggestion takes its place.
    all.deletedLine = false;
    EXPECT_EQ(names(all).indexOf("termSuggestion"), 5);
}

TEST(BannerSlots, ErrorSitsBelowNoticeAndUndoAndAboveHistoryAndExport) {
    EXPECT_EQ(names({.notice = true,
                     .deletedLine = true,
                     .failed = true,
                     .viewingHistory = true,
                     .exportRunning = true}),
              (QStringList{"notice", "undoDelete", "error", "historyReview", "exportProgress"}));
}

TEST(TermsSplit, CapLeavesTheTranscriptItsShareAndFallsBelow90OnlyForItsLeastList) {
    const struct {
        double split, chrome, cap;
    } cases[] = {
        {200, 0, 90},   {230, 0, 90}, {231, 0, 91}, {500, 0, 360},
        {170, 0, 74},   {150, 0, 68}, {0, 0, 68}, // the list's 96 first, down to the floor
        {400, 70, 234},                           // the reserve grows with the chrome
        {240, 70, 74},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TermsSplit::maxTermsHeight(c.split, c.chrome), c.cap)
            << c.split << " " << c.chrome;
    }
}

// The transcript's list keeps 96 under its heading: at the split's least
// height, and above it, whatever the chrome (the desktop's font) and the
// stored term height; the term list is then drawn at its cap.
TEST(TermsSplit, TheLeastSplitLeavesTheTranscriptListItsLeastHeight) {
    const struct {
        bool expanded;
        double termsHeight, chrome, least;
    } cases[] = {
        {true, 112, 70, 70 + 96 + 68}, // the term list at the drag's floor
        {true, 68, 70, 70 + 96 + 68},
        {true, 300, 96, 96 + 96 + 68}, // a larger font's taller chrome
        {true, 112, 30, 30 + 96 + 68}, // chrome under the old reserve's share
        {false, 112, 40, 40 + 96},     // folded: no term list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expanded << " " << c.termsHeight << " " << c.chrome);
        const double least = TermsSplit::minimumSplitHeight(c.expanded, c.termsHeight, c.chrome);
        EXPECT_DOUBLE_EQ(least, c.least);
        for (const double split : {least, least + 1, least + 30, least + 200, least + 600}) {
            const double terms =
                c.expanded ? TermsSplit::shownTermsHeight(
                                 c.termsHeight, TermsSplit::maxTermsHeight(split, c.chrome))
                           : 0;
            EXPECT_GE(split - c.chrome - terms, TermsSplit::minimumTranscriptList) << split;
        }
    }
    // The reserve is the old 140 while the chrome leaves the list its 96.
    EXPECT_DOUBLE_EQ(TermsSplit::transcriptReserve(30), 140);
    EXPECT_DOUBLE_EQ(TermsSplit::transcriptReserve(70), 166);
}

// The term list folds its body away for banners that would not fit beside
// it, and under an empty guide; never without banners, folded already, or
// once the user unfolded it again.
TEST(TermsSplit, TheListGivesWayToBannersThatWouldNotFitBesideIt) {
    using G = TermsSplit::GiveWay;
    const struct {
        const char* what;
        G facts;
        bool givesWay;
    } cases[] = {
        {"banners that fit", {.bannersShown = true, .bannersHeight = 150, .room = 150}, false},
        {"banners a pixel too tall", {.bannersShown = true, .bannersHeight = 151, .room = 150}, true},
        {"the guide and no card", {.bannersShown = true, .guideWithoutCards = true, .room = 300}, true},
        {"no banners", {.guideWithoutCards = true, .bannersHeight = 0, .room = -20}, false},
        {"folded by the user",
         {.bannersShown = true, .termsExpanded = false, .bannersHeight = 400, .room = 100}, false},
        {"kept open by the user",
         {.bannersShown = true, .keptOpen = true, .guideWithoutCards = true, .bannersHeight = 400,
          .room = 100},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TermsSplit::termsGiveWay(c.facts), c.givesWay) << c.what;
    }
    // The room beside the list: the chrome, the transcript's 96 and a list
    // as high as its newest card, at least the drag's floor, and no higher
    // than the user made it.
    EXPECT_DOUBLE_EQ(TermsSplit::roomBesideTerms(400, 112, 70, 90), 400 - 70 - 96 - 90);
    EXPECT_DOUBLE_EQ(TermsSplit::roomBesideTerms(400, 112, 70, 40), 400 - 70 - 96 - 68);
    EXPECT_DOUBLE_EQ(TermsSplit::roomBesideTerms(400, 112, 70, 0), 400 - 70 - 96 - 68);
    EXPECT_DOUBLE_EQ(TermsSplit::roomBesideTerms(400, 100, 70, 130), 400 - 70 - 96 - 100);
}

TEST(TermsSplit, DragAppliesTheFloorThenTheCap) {
    const struct {
        double height, delta, maximum, result;
    } cases[] = {
        {112, -60, 360, 68},                        // below the floor
        {112, -44, 360, 68},                        // exactly the floor
        {112, -43, 360, 69}, {112, 1000, 360, 360}, // up to the cap
        {112, 10, 100, 100}, {112, 10, 200, 122},
        {112, -50, 60, 60}, // the floor first, then a cap below it wins
        {300, 0, 200, 200}, // a stored height above a smaller cap comes down on the next drag
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TermsSplit::clampTermsHeight(c.height, c.delta, c.maximum), c.result)
            << c.height << " " << c.delta << " " << c.maximum;
    }
}

TEST(TermsSplit, ListIsDrawnAtTheCapWhileTheStoredHeightWaits) {
    EXPECT_DOUBLE_EQ(TermsSplit::shownTermsHeight(300, 160), 160);
    EXPECT_DOUBLE_EQ(TermsSplit::shownTermsHeight(300, 360), 300);
    EXPECT_DOUBLE_EQ(TermsSplit::shownTermsHeight(112, 90), 90);
}

TEST(QuickStart, TheThirdStepSaysWhatTheEngineNeedsBeforeTextAppears) {
    const struct {
        const char* name;
        bool remote, modelInstalled;
        bool offline, download;
    } cases[] = {
        {"offline engine, model on the machine", false, true, true, false},
        // This build ships no model: the guide must not promise text at once.
        {"offline engine, no model yet", false, false, true, true},
        {"remote engine", true, false, false, false},
        {"remote engine, a model lying unused", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString detail = PanelRules::quickStartStartDetail(c.remote, c.modelInstalled);
        EXPECT_EQ(detail.contains(QStringLiteral("离线")), c.offline);
        EXPECT_EQ(detail.contains(QStringLiteral("下载")), c.download);
        EXPECT_EQ(detail.contains(QStringLiteral("228 MB")), c.download);
        EXPECT_EQ(detail.startsWith(QStringLiteral("点右下角「开始转写」")), !c.download);
    }
}

TEST(QuickStart, TheAIHintPromisesPlainTranscriptionOnlyWhenARecogniserCanRun) {
    const QString promise = QStringLiteral("基础语音转写仍可直接使用");
    EXPECT_TRUE(PanelRules::aiSetupHintText(false, true).contains(promise));
    EXPECT_TRUE(PanelRules::aiSetupHintText(true, false).contains(promise));
    // First run: no model yet and the offline engine chosen.
    EXPECT_EQ(PanelRules::aiSetupHintText(false, false), QStringLiteral("AI 模型尚未配置"));
}

TEST(ScrollFollow, LessThan40BelowTheVisibleAreaIsTheBottom) {
    const struct {
        double content, scrolled, view;
        bool atBottom;
    } cases[] = {
        {100, 0, 300, true},      // shorter than its view
        {1000, 660, 300, false},  // exactly 40 left
        {1000, 660.5, 300, true}, // 39.5 left
        {1000, 700, 300, true},   {1000, 0, 300, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollFollow::atBottom(c.content, c.scrolled, c.view), c.atBottom)
            << c.content << " " << c.scrolled << " " << c.view;
    }
}

TEST(EngineStatus, EngineWordAndTheFirstMatchingSuffix) {
    using ASR = StateEnums::ASRBackend;
    using LLM = StateEnums::LLMBackend;
    const QStringList installed{"qwen3.5:4b-instruct", "llama3:latest"};
    const struct {
        EngineStatus::Facts facts;
        const char* text;
    } cases[] = {
        {{ASR::Local, LLM::DeepSeek, true, false, {}, {}}, "本地听写 · 云端AI就绪"},
        {{ASR::Remote, LLM::DeepSeek, false, true, {}, {}}, "远程听写 · 待配AI密钥"},
        // An address the client refuses, whatever the key and availability.
        {{ASR::Local, LLM::DeepSeek, true, false, {}, {}, false}, "本地听写 · AI地址无效"},
        // The daemon decides first, whatever availability says.
        {{ASR::Local, LLM::Local, true, false, "llama3", installed}, "本地听写 · Ollama未启动"},
        {{ASR::Local, LLM::Local, true, true, "qwen3.5:4b", installed}, "本地听写 · 待下AI模型"},
        // A name without a tag matches the installed ":latest".
        {{ASR::Remote, LLM::Local, true, true, "llama3", installed}, "远程听写 · 本地AI就绪"},
        {{ASR::Local, LLM::Local, false, true, "LLaMA3:latest", installed},
         "本地听写 · AI暂不可用"},
        {{ASR::Local, LLM::Local, true, true, "", installed}, "本地听写 · 待下AI模型"},
        // A recogniser that keeps failing says so in the engine word.
        {{ASR::Remote, LLM::DeepSeek, true, false, {}, {}, true, true},
         "远程听写出错 · 云端AI就绪"},
        // Requests that fail say so, whatever the last availability check said;
        // a missing daemon or model still comes first.
        {{ASR::Local, LLM::DeepSeek, true, false, {}, {}, true, false, true},
         "本地听写 · AI请求失败"},
        {{ASR::Local, LLM::Local, true, true, "llama3", installed, true, false, true},
         "本地听写 · AI请求失败"},
        {{ASR::Local, LLM::Local, true, false, "llama3", installed, true, false, true},
         "本地听写 · Ollama未启动"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EngineStatus::text(c.facts), QString::fromUtf8(c.text));
    }
    // On two lines the break takes the middle dot's place.
    EXPECT_EQ(EngineStatus::twoLines(QStringLiteral("本地听写 · Ollama未启动")),
              QStringLiteral("本地听写\nOllama未启动"));
    EXPECT_EQ(EngineStatus::twoLines(QStringLiteral("远程听写出错 · 云端AI就绪")),
              QStringLiteral("远程听写出错\n云端AI就绪"));
}

TEST(StartStopButton, LooksByPhaseAndReturnsToLiveWhileReviewing) {
    using Phase = StateEnums::Phase;
    using L = StartStopButton::Leading;
    const struct {
        Phase phase;
        bool history;
        StartStopButton look;
    } cases[] = {
        {Phase::Idle, false, {"开始转写", L::MicIcon, false, false, true}},
        {Phase::NeedsPermission, false, {"开始转写", L::MicIcon, false, false, true}},
        {Phase::Failed, false, {"开始转写", L::MicIcon, false, false, true}},
        {Phase::Starting, false, {"停止", L::Spinner, true, false, true}},
        {Phase::Running, false, {"停止", L::StopIcon, true, false, true}},
        // Ctrl+R does nothing while a saved session is shown.
        {Phase::Running, true, {"回到实时", L::None, false, true, false}},
        {Phase::Idle, true, {"回到实时", L::None, false, true, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartStopButton::of(c.phase, c.history), c.look) << int(c.phase) << c.history;
    }
}

TEST(ExportControls, ContentDecidesAndARunningExportDims) {
    const struct {
        bool noLines, noTerms, history, exporting;
        ExportControls controls;
    } cases[] = {
        {true, true, false, false, {false, false}},
        {false, true, false, false, {true, true}},
        {true, false, false, false, {true, true}},
        {true, true, true, false, {true, true}}, // a saved session without lines
        {false, false, false, true, {true, false}},
        {true, true, false, true, {false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportControls::of(c.noLines, c.noTerms, c.history, c.exporting), c.controls)
            << c.noLines << c.noTerms << c.history << c.exporting;
    }
}

TEST(BannerContent, ModelCardDefaultsAndPromptButton) {
    EXPECT_EQ(BannerContent::modelDownloadStatus(std::nullopt),
              QStringLiteral("正在高速下载本地离线语音引擎…"));
    EXPECT_EQ(BannerContent::modelDownloadStatus(QStringLiteral("下载 tokens.txt")),
              QStringLiteral("下载 tokens.txt"));
    EXPECT_DOUBLE_EQ(BannerContent::modelDownloadProgress(std::nullopt), 0.02);
    EXPECT_DOUBLE_EQ(BannerContent::modelDownloadProgress(0.5), 0.5);
    EXPECT_EQ(BannerContent::modelDownloadButtonTitle(true), QStringLiteral("一键下载并开始伴读"));
    EXPECT_EQ(BannerContent::modelDownloadButtonTitle(false),
              QStringLiteral("一键下载离线语音引擎"));
    EXPECT_EQ(BannerContent::modelPromptText(),
              QStringLiteral("首次使用本地离线转写需下载语音模型（228 MB · "
                             "仅需一次，后续升级永久复用，音频不出本机）。"));
}

TEST(BannerContent, RecognizerFailureSaysWhatWentWrong) {
    EXPECT_EQ(BannerContent::recognizerFailureText(
                  QStringLiteral("远程 ASR 服务返回错误（HTTP 500）：boom")),
              QStringLiteral(
                  "语音识别失败，刚才说的话没有转成文字：远程 ASR 服务返回错误（HTTP 500）：boom"));
    EXPECT_EQ(BannerContent::recognizerFailureText({}),
              QStringLiteral("语音识别失败，刚才说的话没有转成文字。"));
}

// Speech given up is counted in the band: beside a failure while the
// recogniser fails, on its own with why once it answers again.
TEST(BannerContent, LostSpeechIsCountedWithOrWithoutAFailure) {
    struct Case {
        std::optional<QString> failure;
        int lost;
        QString reason;
        QString text;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("无法连接服务器"),
         0,
         {},
         QStringLiteral("语音识别失败，刚才说的话没有转成文字：无法连接服务器")},
        {QStringLiteral("无法连接服务器"), 2, QStringLiteral("无法连接服务器"),
         QStringLiteral(
             "语音识别失败，刚才说的话没有转成文字：无法连接服务器（已有 2 段语音未能识别，"
             "已在转写中标出）")},
        {std::nullopt, 1, QStringLiteral("远程 ASR 服务返回错误（HTTP 500）：upstream timed out"),
         QStringLiteral("1 段语音未能识别，已在转写中标出：远程 ASR 服务返回错误（HTTP 500）："
                        "upstream timed out")},
        {std::nullopt, 0, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BannerContent::recognizerFailureText(c.failure, c.lost, c.reason), c.text);
    }
}

TEST(PanelRules, TheLiveLineSaysTheLastSentenceIsComing) {
    EXPECT_EQ(PanelRules::liveLine(QStringLiteral("正在说"), true), QStringLiteral("正在说"));
    EXPECT_EQ(PanelRules::liveLine({}, true), QStringLiteral("正在转写最后一句…"));
    EXPECT_EQ(PanelRules::liveLine({}, false), QString());
}

TEST(BannerContent, SuggestionHistoryAndUpdateTitles) {
    EXPECT_EQ(
        BannerContent::termSuggestionText(QStringLiteral("library"), QStringLiteral("LiteLLM")),
        QStringLiteral("顺手记住「library → LiteLLM」？"));
    EXPECT_EQ(BannerContent::historyReviewTitle(QStringLiteral("未命名会话")),
              QStringLiteral("历史回看 · 未命名会话"));
    EXPECT_EQ(BannerContent::updateBandTitle(QStringLiteral("2.0.0-beta.1")),
              QStringLiteral("发现新版本 v2.0.0-beta.1"));
}

} // namespace
