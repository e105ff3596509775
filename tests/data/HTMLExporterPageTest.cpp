#include "ExportSamples.h"
#include "data/HTMLExporter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>

using namespace ExportSamples;

namespace {

// The text between the first `open` and the next `close` after it.
QString between(const QString& text, const QString& open, const QString& close) {
    const qsizetype from = text.indexOf(open);
    if (from < 0) {
        return QStringLiteral("<missing %1>").arg(open);
    }
    const qsizetype start = from + open.size();
    return text.mid(start, text.indexOf(close, start) - start);
}

// The page without its stylesheet, script and data block: only what the
// renderers wrote.
QString bodyMarkup(const QString& page) {
    return between(page, QStringLiteral("<body>"), QStringLiteral("<script id=\"quillmere-data\""));
}

QString metaValue(const QString& page, const QString& label) {
    return between(page, QStringLiteral("<dt>") + label + QStringLiteral("</dt><dd>"),
                   QStringLiteral("</dd>"));
}

QString dataBlock(const QString& page) {
    return between(page,
                   QStringLiteral("<script id=\"quillmere-data\" type=\"application/json\">\n"),
                   QStringLiteral("\n  </script>"));
}

} // namespace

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

TEST(HTMLExporterPage, DataBlockHoldsTheEnvelopeAndCannotCloseItsScript) {
    SavedSession s = session({line(0, QStringLiteral("a </script><script>alert(1)</script>")),
                              line(1, QStringLiteral("<!--<script> \\<!-- \u2028 \"q\"")),
                              // A reader may take a raw byte-order mark for noise.
                              line(2, QStringLiteral("\uFEFFzero\uFEFF width"))});
    s.title = QStringLiteral("<!--<script>");
    SessionSummary summary;
    summary.title = QStringLiteral("t</ScRiPt>");
    summary.chapters = {chapter(QStringLiteral("c"), 0, 1, 0, 1)};

    for (const std::optional<SessionSummary>& given :
         {std::optional<SessionSummary>(summary), std::optional<SessionSummary>()}) {
        const QString page = HTMLExporter::renderHTML(s, given, QStringLiteral(" 场景 \n"));
        const QString block = dataBlock(page);
        EXPECT_FALSE(block.contains(QStringLiteral("</"))) << block.toStdString();
        EXPECT_FALSE(block.contains(QStringLiteral("<!--"))) << block.toStdString();
        EXPECT_TRUE(block.contains(QStringLiteral("<\\/script>")));
        EXPECT_TRUE(block.contains(QStringLiteral("\\u003c!--<script>")));
        EXPECT_TRUE(page.contains(QStringLiteral("a &lt;/script&gt;&lt;script&gt;alert(1)")));

        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(block.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << block.toStdString();
        const QJsonObject envelope = json.object();
        EXPECT_EQ(SavedSession::fromJson(envelope.value(QStringLiteral("session"))), s);
        EXPECT_EQ(envelope.value(QStringLiteral("scene")).toString(), QStringLiteral("场景"));
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                .match(envelope.value(QStringLiteral("exportedAt")).toString())
                .hasMatch());
        if (given) {
            EXPECT_EQ(SessionSummary::fromJson(envelope.value(QStringLiteral("summary"))), summary);
        } else {
            EXPECT_FALSE(envelope.contains(QStringLiteral("summary")));
        }
        EXPECT_EQ(envelope.keys(),
                  given ? (QStringList{QStringLiteral("exportedAt"), QStringLiteral("scene"),
                                       QStringLiteral("session"), QStringLiteral("summary")})
                        : (QStringList{QStringLiteral("exportedAt"), QStringLiteral("scene"),
                                       QStringLiteral("session")}));
    }
}

// The data block is written by hand, not through QJsonDocument; it must read
// exactly as QJsonDocument's compact form of the envelope, made safe for a
// script element, whatever the texts hold.
TEST(HTMLExporterPage, DataBlockIsTheCompactJSONOfTheEnvelope) {
    const auto reference = [](const HTMLExporter::ExportEnvelope& envelope) {
        QString text =
            QString::fromUtf8(QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact));
        text.replace(QLatin1String("<!--"), QLatin1String("\\u003c!--"));
        text.replace(QLatin1String("</"), QLatin1String("<\\/"));
        return text;
    };
    const QString awkward[] = {
        QStringLiteral("\"quoted\" \\ back\\slash / slash"),
        QStringLiteral("\b\f\n\r\t \x01 \x1f \x7f"),
        QStringLiteral("</script> <!-- <!- <<!-- <</ <\\/ <"),
        QStringLiteral("\u2028 \u2029 é 中文 👍🏽"),
        QString(QChar(0xd83d)) + QStringLiteral("a") + QChar(0xdc4d) + QChar(0xd83d),
        QString(),
    };
    QList<SavedSession::Line> lines;
    for (const QString& text : awkward) {
        lines.append({text, at(1)});
        lines.append({text, at(2), text, text});
        lines.append({text, at(3), QString(), std::nullopt});
    }
    lines.append({QStringLiteral("before 1970"),
                  QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)});
    lines.append(
        {QStringLiteral("local"), QDateTime(QDate(2025, 7, 1), QTime(1, 2, 3), Qt::LocalTime)});
    lines.append({QStringLiteral("no date"), QDateTime()});
    SavedSession full = session(lines, {term(awkward[0], awkward[2], awkward[4])});
    full.title = awkward[2];
    full.source = awkward[3];
    SessionSummary summary;
    summary.title = awkward[2];
    summary.overview = awkward[1];
    summary.takeaways = {awkward[0], awkward[4]};
    summary.chapters = {chapter(awkward[3], 0, 7, 0, 3600.5)};
    summary.replacements = {{awkward[2], awkward[3]}};

    const HTMLExporter::ExportEnvelope envelopes[] = {
        {at(0), QString(), session({}), std::nullopt},
        {at(0), awkward[2], full, summary},
        {at(0), awkward[4], full, std::nullopt},
        {at(0), QStringLiteral("场景"), largeSession(300, 40), largeSummary(5, 300)},
    };
    for (const auto& envelope : envelopes) {
        const QString block = HTMLExporter::dataBlockJSON(envelope);
        EXPECT_EQ(block, reference(envelope));
        EXPECT_FALSE(block.contains(QLatin1String("</")));
        EXPECT_FALSE(block.contains(QLatin1String("<!--")));
    }
}
