// What the page says about one session: the header's facts, the glossary
// cards, the summary with its calibration and the chapters.
#include "ExportSamples.h"
#include "PageMarkup.h"
#include "data/HTMLExporter.h"

#include <gtest/gtest.h>

using namespace ExportSamples;
using namespace PageMarkup;

TEST(HTMLExporterPage, HeaderFactsAndGlossaryCards) {
    SavedSession s =
        session({line(0, QStringLiteral("GPT 与 gpt 👍🏽"), QStringLiteral("我")),
                 line(75.5, QStringLiteral("Rust"))},
                {term(QStringLiteral("GPT"), QStringLiteral("Generative Pre-trained Transformer"),
                      QStringLiteral(" 模型 ")),
                 term(QStringLiteral(" gpt "), QStringLiteral("other"), QStringLiteral("dropped")),
                 term(QStringLiteral("Rust"), QStringLiteral("rust"), QStringLiteral("语言")),
                 term(QStringLiteral("Zig"), {}, {})});
    s.language = QStringLiteral("ja");
    s.source = QString();
    const QString page =
        HTMLExporter::renderHTML(s, std::nullopt, QStringLiteral("  云原生 <架构>\n"));

    EXPECT_EQ(metaValue(page, QStringLiteral("时间")), QStringLiteral("2025-03-04 13:06"));
    EXPECT_EQ(metaValue(page, QStringLiteral("时长")), QStringLiteral("1 分 16 秒"));
    EXPECT_EQ(metaValue(page, QStringLiteral("音频源")), QStringLiteral("系统音频"));
    EXPECT_EQ(metaValue(page, QStringLiteral("语言")), QStringLiteral("ja"));
    // 11 user-perceived characters: the emoji with its skin tone counts once.
    EXPECT_EQ(metaValue(page, QStringLiteral("转写规模")), QStringLiteral("2 句 · 15 字"));
    EXPECT_EQ(metaValue(page, QStringLiteral("专业术语")), QStringLiteral("3 项"));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<div class=\"scene-note\"><strong>场景背景：</strong>云原生 &lt;架构&gt;</div>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<a class=\"nav-link\" href=\"#glossary\">术语词典 (3)</a>")));

    EXPECT_TRUE(page.contains(QStringLiteral(
        "          <article class=\"term-card\" id=\"term-0\" data-term-card=\"term-0\" "
        "tabindex=\"0\">\n"
        "            <div class=\"term-head\">\n"
        "              <strong class=\"term-name\">GPT</strong>\n"
        "              <span class=\"term-count\" title=\"在转写原文中命中 2 次，点击循环跳转\">2 "
        "次</span>\n"
        "            </div>\n"
        "            <div class=\"term-expansion\">Generative Pre-trained Transformer</div>\n"
        "            <p class=\"term-desc\">模型</p>\n"
        "          </article>")))
        << page.toStdString();
    // Ids follow the deduplicated list: Rust is term-1 and Zig term-2. Rust's
    // expansion equals its name and is not shown; Zig has no hits and no count.
    EXPECT_FALSE(bodyMarkup(page).contains(QStringLiteral("dropped")));
    const QString rust =
        between(page, QStringLiteral("id=\"term-1\""), QStringLiteral("</article>"));
    EXPECT_TRUE(rust.contains(QStringLiteral(">Rust</strong>")));
    EXPECT_FALSE(rust.contains(QStringLiteral("term-expansion")));
    const QString zig =
        between(page, QStringLiteral("id=\"term-2\""), QStringLiteral("</article>"));
    EXPECT_FALSE(zig.contains(QStringLiteral("term-count")));
    EXPECT_TRUE(zig.contains(QStringLiteral("<p class=\"term-desc\"></p>")));
}

TEST(HTMLExporterPage, SummaryCalibrationAndChapters) {
    SavedSession s = session({line(0, QStringLiteral("deep sick 和 Deep Sick 与 库伯")),
                              line(30, QStringLiteral("库伯 cube"))},
                             {term(QStringLiteral("DeepSeek"))});
    SessionSummary summary;
    summary.title = QStringLiteral("总结");
    summary.overview = QStringLiteral("讨论 deep sick");
    summary.takeaways = {QStringLiteral("一"), QStringLiteral("<二>")};
    summary.replacements = {{QStringLiteral("deep sick"), QStringLiteral("DeepSeek")},
                            {QStringLiteral("库伯"), QStringLiteral("Kubernetes")},
                            {QStringLiteral("cube"), QStringLiteral("Kube")}};
    for (int k = 0; k < 10; ++k) {
        summary.chapters.append(chapter(QStringLiteral("章"), 1, 1, 30, 3700));
    }
    summary.chapters[0].summary = QStringLiteral("小结");
    summary.chapters[0].points = {QStringLiteral("点")};
    summary.chapters[9].startLineIndex = 99;

    const QString page = HTMLExporter::renderHTML(s, summary, {});
    EXPECT_EQ(metaValue(page, QStringLiteral("专业术语")), QStringLiteral("1 项（校准 5 处）"));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<button type=\"button\" id=\"toggle-corrected\" class=\"tool-btn active\" "
        "aria-pressed=\"true\" "
        "title=\"切换显示校准后的正确术语或语音识别原始字面\">术语已校准 (5)</button>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<a class=\"nav-link\" href=\"#ai-summary\">结构化总结</a>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<div class=\"overview-lead\">讨论 <mark class=\"term-ref\" "
                                     "data-term=\"term-0\">DeepSeek</mark></div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<li>&lt;二&gt;</li>")));
    // Two hits each for "deep sick" and "库伯": ties go by the lower-cased form.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<summary>已对照术语表自动校准 5 处语音识别误词（涉及 3 组专业名词）</summary>\n"
        "        <div class=\"calib-list\">"
        "<span class=\"calib-chip\"><del>deep sick</del> → <strong>DeepSeek</strong> "
        "<em>×2</em></span> "
        "<span class=\"calib-chip\"><del>库伯</del> → <strong>Kubernetes</strong> "
        "<em>×2</em></span> "
        "<span class=\"calib-chip\"><del>cube</del> → <strong>Kube</strong> "
        "<em>×1</em></span></div>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<h3>分段章节纪要（10 段）</h3>")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "          <article class=\"chapter-card searchable-chapter\">\n"
        "            <div class=\"chapter-top\">\n"
        "              <span class=\"chapter-index\">01</span>\n"
        "              <h4 class=\"chapter-title\">章</h4>\n"
        "              <a class=\"time-jump\" href=\"#line-1\" data-jump-line=\"line-1\" "
        "title=\"跳转到该时间段转写原文\">00:30 – 1:01:40 ↗</a>\n"
        "            </div>\n"
        "            <p class=\"chapter-summary\">小结</p>\n"
        "            <ul class=\"bullet-list chapter-points\">\n"
        "              <li>点</li>\n"
        "            </ul>\n"
        "          </article>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"chapter-index\">10</span>")));
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"#line-99\" data-jump-line=\"line-99\"")));
}

// A line standing for lost speech is a row of its own kind on the page: set
// apart, without term marks, and left out of the counts of what was said.
TEST(HTMLExporterPage, LostSpeechIsSetApartAndNotCounted) {
    SavedSession s =
        session({line(0, QStringLiteral("Rust 真快")),
                 line(3, QStringLiteral("（13:06:10–13:06:12 的语音未能识别：Rust 超时）"))},
                {term(QStringLiteral("Rust"), {}, QStringLiteral("语言"))});
    s.lines[1].unrecognized = true;
    const QString page = HTMLExporter::renderHTML(s, std::nullopt, {});
    EXPECT_EQ(metaValue(page, QStringLiteral("转写规模")), QStringLiteral("1 句 · 7 字"));
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"section-sub\">共 1 句")));
    const QString lost = between(page, QStringLiteral("id=\"line-1\""), QStringLiteral("</div>\n"));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<div class=\"utterance utterance-lost\" id=\"line-1\"")));
    EXPECT_TRUE(bodyMarkup(page).contains(QStringLiteral(
        "<div class=\"u-text\">（13:06:10–13:06:12 的语音未能识别：Rust 超时）</div>")));
    EXPECT_FALSE(lost.contains(QStringLiteral("data-has-term=\"1\"")));
}
