#include "data/HTMLExporter.h"
#include "data/ExportFacts.h"
#include "data/TextGraphemes.h"

#include <QLocale>

namespace HTMLExporter {

namespace {

QString metaItem(const QString& label, const QString& value) {
    return QStringLiteral("        <div class=\"meta-item\"><dt>") + label +
           QStringLiteral("</dt><dd>") + value + QStringLiteral("</dd></div>\n");
}

QString renderHeader(const QString& title, const QString& date, const QString& duration,
                     const SavedSession& session, qsizetype characters, qsizetype glossarySize,
                     int corrected, const QString& scene) {
    QString terms = QString::number(glossarySize) + QStringLiteral(" 项");
    if (corrected >= 1) {
        terms += QStringLiteral("（校准 ") + QString::number(corrected) + QStringLiteral(" 处）");
    }
    QString html = QStringLiteral("    <header class=\"doc-header\">\n"
                                  "      <div class=\"eyebrow\">Quillmere · 结构化语音记录</div>\n"
                                  "      <h1 class=\"doc-title\">") +
                   escapeHTML(title) +
                   QStringLiteral("</h1>\n"
                                  "      <dl class=\"meta-strip\">\n");
    html += metaItem(QStringLiteral("时间"), date);
    html += metaItem(QStringLiteral("时长"), duration);
    html +=
        metaItem(QStringLiteral("音频源"), escapeHTML(ExportFacts::sourceLabel(session.source)));
    html +=
        metaItem(QStringLiteral("语言"), escapeHTML(ExportFacts::languageLabel(session.language)));
    html += metaItem(QStringLiteral("转写规模"),
                     QString::number(session.lines.size()) + QStringLiteral(" 句 · ") +
                         QString::number(characters) + QStringLiteral(" 字"));
    html += metaItem(QStringLiteral("专业术语"), terms);
    html += QStringLiteral("      </dl>\n");
    if (!scene.isEmpty()) {
        html += QStringLiteral("      <div class=\"scene-note\"><strong>场景背景：</strong>") +
                escapeHTML(scene) + QStringLiteral("</div>\n");
    }
    html += QStringLiteral("    </header>\n");
    return html;
}

QString renderToolbar(bool hasSummary, qsizetype glossarySize, int corrected) {
    QString html = QStringLiteral("    <nav class=\"toolbar\" aria-label=\"阅读工具栏\">\n"
                                  "      <div class=\"search-box\">\n"
                                  "        <input type=\"search\" id=\"search-input\" "
                                  "placeholder=\"搜索转写内容、章节或术语…\" "
                                  "autocomplete=\"off\">\n"
                                  "        <span id=\"search-stat\" class=\"search-stat\"></span>\n"
                                  "      </div>\n"
                                  "      <div class=\"toolbar-actions\">\n");
    if (hasSummary) {
        html +=
            QStringLiteral("        <a class=\"nav-link\" href=\"#ai-summary\">结构化总结</a>\n");
    }
    html += QStringLiteral("        <a class=\"nav-link\" href=\"#transcript\">转写时间轴</a>\n"
                           "        <a class=\"nav-link\" href=\"#glossary\">术语词典 (") +
            QString::number(glossarySize) +
            QStringLiteral(")</a>\n"
                           "        <button type=\"button\" id=\"filter-terms\" class=\"tool-btn\" "
                           "aria-pressed=\"false\">仅看含术语的句子</button>\n");
    if (corrected >= 1) {
        html +=
            QStringLiteral("        <button type=\"button\" id=\"toggle-corrected\" "
                           "class=\"tool-btn active\" aria-pressed=\"true\" "
                           "title=\"切换显示校准后的正确术语或语音识别原始字面\">术语已校准 (") +
            QString::number(corrected) + QStringLiteral(")</button>\n");
    }
    html += QStringLiteral(
        "        <button type=\"button\" id=\"toggle-theme\" class=\"tool-btn\" "
        "title=\"切换浅色/深色主题\">主题</button>\n"
        "        <button type=\"button\" id=\"print-btn\" class=\"tool-btn\">打印 / PDF</button>\n"
        "      </div>\n"
        "    </nav>\n");
    return html;
}

} // namespace

QString renderHTML(const SavedSession& session, const std::optional<SessionSummary>& summary,
                   const QString& scene) {
    const QDateTime start = ExportFacts::startDate(session);
    const QDateTime end = ExportFacts::endDate(session);
    const double duration = std::max(0.0, ExportFacts::secondsBetween(start, end));
    const QList<SavedSession::Term> glossary = exportTerms(session.terms);
    Annotator annotator(glossary, summary ? summary->replacements : QList<TermReplacement>{});
    const QString date = ExportFacts::headerDate(start);
    const QString title = ExportFacts::documentTitle(session, summary ? &*summary : nullptr, date);
    const QString trimmedScene = scene.trimmed();

    // The timeline counts the hits that the summary, the glossary and the
    // header print, so it is rendered first.
    const QString timeline = renderTimeline(session.lines, start, annotator);
    const QString summaryHTML =
        summary ? renderSummarySection(*summary, start, annotator) + QLatin1Char('\n') : QString();
    const QString glossaryHTML = renderGlossary(glossary, annotator);

    qsizetype characters = 0;
    for (const SavedSession::Line& line : session.lines) {
        characters += TextGraphemes::count(line.text);
    }
    const int corrected = annotator.totalCorrectedCount();
    const QString data = dataBlockJSON(
        ExportEnvelope{QDateTime::currentDateTimeUtc(), trimmedScene, session, summary});

    const QString stylesheet = pageStylesheet();
    const QString script = pageScript();
    QString page;
    page.reserve(stylesheet.size() + script.size() + timeline.size() + summaryHTML.size() +
                 glossaryHTML.size() + data.size() + 8192);
    page += QStringLiteral("<!DOCTYPE html>\n"
                           "<html lang=\"zh-CN\">\n"
                           "<head>\n"
                           "  <meta charset=\"UTF-8\">\n"
                           "  <meta name=\"viewport\" content=\"width=device-width, "
                           "initial-scale=1.0\">\n"
                           "  <title>") +
            escapeHTML(title) + QStringLiteral(" - Quillmere</title>\n  <style>\n");
    page += stylesheet;
    page += QStringLiteral("  </style>\n</head>\n<body>\n  <div class=\"page-shell\">\n");
    page += renderHeader(title, date, durationText(duration), session, characters, glossary.size(),
                         corrected, trimmedScene);
    page += renderToolbar(summary.has_value(), glossary.size(), corrected);
    page += summaryHTML;
    page += QStringLiteral("    <main class=\"workspace-grid\">\n"
                           "      <section id=\"transcript\" class=\"transcript-panel\" "
                           "aria-labelledby=\"transcript-heading\">\n"
                           "        <div class=\"section-head\">\n"
                           "          <h2 id=\"transcript-heading\">转写时间轴</h2>\n"
                           "          <span class=\"section-sub\">共 ") +
            QString::number(session.lines.size()) +
            QStringLiteral(" 句 · 点击高亮术语可定位右侧释义</span>\n"
                           "        </div>\n");
    page += timeline;
    page += QStringLiteral("\n      </section>\n"
                           "      <aside id=\"glossary\" class=\"glossary-panel\" "
                           "aria-labelledby=\"glossary-heading\">\n"
                           "        <div class=\"section-head\">\n"
                           "          <h2 id=\"glossary-heading\">专业术语词典</h2>\n"
                           "          <span class=\"section-sub\">点击卡片可在正文中定位</span>\n"
                           "        </div>\n");
    page += glossaryHTML;
    page += QStringLiteral("\n      </aside>\n"
                           "    </main>\n"
                           "    <footer class=\"doc-footer\">\n"
                           "      <span>由 Quillmere 本地导出</span>\n"
                           "      <span>内嵌结构化 JSON 数据（#quillmere-data）</span>\n"
                           "    </footer>\n"
                           "  </div>\n"
                           "  <script id=\"quillmere-data\" type=\"application/json\">\n");
    page += data;
    page += QStringLiteral("\n  </script>\n  <script>\n");
    page += script;
    page += QStringLiteral("  </script>\n</body>\n</html>\n");
    return page;
}

QString defaultFileName(const QDateTime& date) {
    return QStringLiteral("Quillmere-") +
           QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".html");
}

QList<SavedSession::Term> exportTerms(const QList<SavedSession::Term>& terms) {
    return ExportFacts::uniqueTerms(terms);
}

QString relativeClock(double seconds) {
    return ExportFacts::relativeClock(seconds);
}

QString durationText(double seconds) {
    return ExportFacts::durationText(ExportFacts::wholeSeconds(seconds));
}

} // namespace HTMLExporter
