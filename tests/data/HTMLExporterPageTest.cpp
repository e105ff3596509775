// The page's frame: its fixed texts, the title and what an empty session
// shows.
#include "ExportSamples.h"
#include "PageMarkup.h"
#include "data/HTMLExporter.h"

#include <gtest/gtest.h>

using namespace ExportSamples;
using namespace PageMarkup;

TEST(HTMLExporterPage, EmptySessionShowsZerosAndHints) {
    const QString page =
        HTMLExporter::renderHTML(session({}), std::nullopt, QStringLiteral(" \n "));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">")));
    EXPECT_EQ(metaValue(page, QStringLiteral("时长")), QStringLiteral("0 秒"));
    EXPECT_EQ(metaValue(page, QStringLiteral("转写规模")), QStringLiteral("0 句 · 0 字"));
    EXPECT_EQ(metaValue(page, QStringLiteral("专业术语")), QStringLiteral("0 项"));
    EXPECT_EQ(metaValue(page, QStringLiteral("语言")), QStringLiteral("中英自动"));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<p class=\"empty-hint\">本次会话暂无转写文本。</p>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<p class=\"empty-hint\">本次会话未提取到专业术语。</p>")));
    for (const char* absent : {"toggle-corrected", "#ai-summary", "scene-note", "summary-panel"}) {
        EXPECT_FALSE(bodyMarkup(page).contains(QString::fromUtf8(absent))) << absent;
    }
    EXPECT_TRUE(page.contains(QStringLiteral("<style>\n") + HTMLExporter::pageStylesheet()));
    EXPECT_TRUE(page.contains(QStringLiteral("  <script>\n") + HTMLExporter::pageScript() +
                              QStringLiteral("  </script>\n</body>\n</html>\n")));
}

// The page's own words, each where it belongs: a typo in any of them, or a
// label on the wrong element, is a different page.
TEST(HTMLExporterPage, FixedTextsOfHeaderToolbarSectionsAndFooter) {
    SavedSession s =
        session({line(0, QStringLiteral("deep sick 上线")), line(3, QStringLiteral("好"))},
                {term(QStringLiteral("DeepSeek"))});
    SessionSummary summary;
    summary.takeaways = {QStringLiteral("一")};
    summary.replacements = {{QStringLiteral("deep sick"), QStringLiteral("DeepSeek")}};
    summary.chapters = {chapter(QStringLiteral("章"), 0, 1, 0, 3)};
    const QString page = HTMLExporter::renderHTML(s, summary, {});
    const QString expected[] = {
        QStringLiteral("<div class=\"eyebrow\">Quillmere · 结构化语音记录</div>"),
        QStringLiteral(
            "    <nav class=\"toolbar\" aria-label=\"阅读工具栏\">\n"
            "      <div class=\"search-box\">\n"
            "        <input type=\"search\" id=\"search-input\" "
            "placeholder=\"搜索转写内容、章节或术语…\" autocomplete=\"off\">\n"
            "        <span id=\"search-stat\" class=\"search-stat\"></span>\n"
            "      </div>\n"
            "      <div class=\"toolbar-actions\">\n"
            "        <a class=\"nav-link\" href=\"#ai-summary\">结构化总结</a>\n"
            "        <a class=\"nav-link\" href=\"#transcript\">转写时间轴</a>\n"
            "        <a class=\"nav-link\" href=\"#glossary\">术语词典 (1)</a>\n"
            "        <button type=\"button\" id=\"filter-terms\" class=\"tool-btn\" "
            "aria-pressed=\"false\">仅看含术语的句子</button>\n"
            "        <button type=\"button\" id=\"toggle-corrected\" class=\"tool-btn active\" "
            "aria-pressed=\"true\" title=\"切换显示校准后的正确术语或语音识别原始字面\">"
            "术语已校准 (1)</button>\n"
            "        <button type=\"button\" id=\"toggle-theme\" class=\"tool-btn\" "
            "title=\"切换浅色/深色主题\">主题</button>\n"
            "        <button type=\"button\" id=\"print-btn\" class=\"tool-btn\">打印 / "
            "PDF</button>\n"
            "      </div>\n"
            "    </nav>\n"),
        QStringLiteral("<section id=\"ai-summary\" class=\"summary-panel\" "
                       "aria-labelledby=\"summary-heading\">\n"
                       "      <div class=\"section-head\">\n"
                       "        <h2 id=\"summary-heading\">AI 结构化总结</h2>\n"
                       "        <span class=\"section-sub\">已结合本场术语解释校准专业名词</span>\n"
                       "      </div>"),
        QStringLiteral("<h3>核心要点与结论</h3>"),
        QStringLiteral("<h3>分段章节纪要（1 段）</h3>"),
        QStringLiteral(
            "<section id=\"transcript\" class=\"transcript-panel\" "
            "aria-labelledby=\"transcript-heading\">\n"
            "        <div class=\"section-head\">\n"
            "          <h2 id=\"transcript-heading\">转写时间轴</h2>\n"
            "          <span class=\"section-sub\">共 2 句 · 点击高亮术语可定位右侧释义</span>\n"
            "        </div>"),
        QStringLiteral("<aside id=\"glossary\" class=\"glossary-panel\" "
                       "aria-labelledby=\"glossary-heading\">\n"
                       "        <div class=\"section-head\">\n"
                       "          <h2 id=\"glossary-heading\">专业术语词典</h2>\n"
                       "          <span class=\"section-sub\">点击卡片可在正文中定位</span>\n"
                       "        </div>"),
        QStringLiteral("    <footer class=\"doc-footer\">\n"
                       "      <span>由 Quillmere 本地导出</span>\n"
                       "      <span>内嵌结构化 JSON 数据（#quillmere-data）</span>\n"
                       "    </footer>\n"),
    };
    for (const QString& text : expected) {
        EXPECT_TRUE(page.contains(text)) << text.toStdString() << "\n--- not in:\n"
                                         << bodyMarkup(page).toStdString();
    }
}

TEST(HTMLExporterPage, TitleFallsBackFromSummaryToSessionToDate) {
    SessionSummary blank;
    blank.title = QStringLiteral("  ");
    SavedSession named = session({line(0, QStringLiteral("a"))});
    named.title = QStringLiteral(" 周会 <1> ");
    SessionSummary titled;
    titled.title = QStringLiteral("发布复盘");

    struct Case {
        SavedSession session;
        std::optional<SessionSummary> summary;
        QString title;
    };
    const Case cases[] = {
        {named, titled, QStringLiteral("发布复盘")},
        {named, blank, QStringLiteral("周会 &lt;1&gt;")},
        {session({line(0, QStringLiteral("a"))}), blank,
         QStringLiteral("Quillmere 语音转写记录 · 2025-03-04 13:06")},
    };
    for (const Case& c : cases) {
        const QString page = HTMLExporter::renderHTML(c.session, c.summary, {});
        EXPECT_EQ(
            between(page, QStringLiteral("<h1 class=\"doc-title\">"), QStringLiteral("</h1>")),
            c.title);
        EXPECT_EQ(between(page, QStringLiteral("<title>"), QStringLiteral("</title>")),
                  c.title + QStringLiteral(" - Quillmere"));
    }
}

// The file's bytes are encoded part by part and a slice at a time: they must
// be the page's own UTF-8, with pairs across a slice's end kept whole and a
// lone surrogate written as the page's toUtf8() writes it.
TEST(HTMLExporterPage, FileBytesAreThePagesUtf8) {
    const QString run = QString(QStringLiteral("😀")).repeated(20000);
    const SavedSession s =
        session({line(0, run), line(1, QStringLiteral("a") + run), line(2, run),
                 line(3, QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y 完"))},
                {term(QStringLiteral("DeepSeek"))});
    // The export's own time is the only thing two renderings may differ in.
    const auto withoutTime = [](QByteArray page) {
        const qsizetype at = page.indexOf("\"exportedAt\":\"");
        return at < 0 ? page : page.remove(at, page.indexOf('"', at + 14) + 1 - at);
    };
    const QByteArray bytes = HTMLExporter::renderHTMLUtf8(s, std::nullopt, QStringLiteral("场景"));
    const QByteArray expected =
        HTMLExporter::renderHTML(s, std::nullopt, QStringLiteral("场景")).toUtf8();
    ASSERT_GT(bytes.size(), 100000);
    EXPECT_TRUE(withoutTime(bytes) == withoutTime(expected));
    EXPECT_TRUE(bytes.contains("x?y"));
}
