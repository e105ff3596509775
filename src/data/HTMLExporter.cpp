/*
 * Turns one saved session into a complete HTML page, returned as a QString or as UTF-8 bytes. Both
 * public renderers take the same ordered list of parts from renderPageParts and differ in how they
 * join it. A single Annotator, built from the deduplicated glossary and the summary's
 * replacements, is shared by the timeline, the summary and the glossary. Rendering the timeline
 * fills its counters, so the header and toolbar, which print the correction total, are put
 * together later although they stand earlier on the page.
 */
#include "data/HTMLExporter.h"
#include "data/ExportFacts.h"
#include "data/TextGraphemes.h"

#include <QLocale>

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace HTMLExporter {

namespace {

// Both arguments go in as finished markup, so the caller escapes a value that may hold markup
// characters, as renderHeader does for the source and language labels.
QString metaItem(const QString& label, const QString& value) {
    return QStringLiteral("        <div class=\"meta-item\"><dt>") + label +
           QStringLiteral("</dt><dd>") + value + QStringLiteral("</dd></div>\n");
}

// title and scene arrive as plain text and are escaped here, while date and duration are inserted
// as they are. The counts are passed in, because the correction total is known only once the
// timeline has been rendered.
QString renderHeader(const QString& title, const QString& date, const QString& duration,
                     const SavedSession& session, qsizetype characters, qsizetype glossarySize,
                     int corrected, const QString& scene) {
    QString terms = QString::number(glossarySize) + QStringLiteral(" 项");
    // The bracketed part appears from one correction on: 12 terms with 3 corrections give "12 项（校准
    // 3 处）", without corrections just "12 项".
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
    html +=
        metaItem(QStringLiteral("转写规模"),
                 QString::number(ExportFacts::spokenLineCount(session)) + QStringLiteral(" 句 · ") +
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

// The transcript and glossary links point at ids that renderPageParts writes into the page, so a
// renamed id has to change in both places.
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

// The page in the order it is written. The large parts (the timeline, the
// data block, the stylesheet and the script) stay the strings they were
// rendered into: a page of 20,000 lines is some 15 million characters, and
// gluing it into one more string before encoding it cost more than
// rendering the rows.
QList<QString> renderPageParts(const SavedSession& session,
                               const std::optional<SessionSummary>& summary, const QString& scene) {
    const QDateTime start = ExportFacts::startDate(session);
    const QDateTime end = ExportFacts::endDate(session);
    // An end before the start would give a negative length; it is shown as zero instead.
    const double duration = std::max(0.0, ExportFacts::secondsBetween(start, end));
    // Positions in this list become the term ids, so the annotator and renderGlossary must both
    // get this list and not session.terms. A duplicate in the raw list would shift the ids after
    // it, and marks would point at the wrong card.
    const QList<SavedSession::Term> glossary = exportTerms(session.terms);
    // Without a summary there are no replacements, so the correction total stays 0 and the header
    // and toolbar leave out what depends on it.
    Annotator annotator(glossary, summary ? summary->replacements : QList<TermReplacement>{});
    const QString date = ExportFacts::headerDate(start);
    const QString title = ExportFacts::documentTitle(session, summary ? &*summary : nullptr, date);
    const QString trimmedScene = scene.trimmed();

    // The timeline counts the hits that the summary, the glossary and the
    // header print, so it is rendered first.
    QString timeline = renderTimeline(session.lines, start, annotator);
    QString summaryHTML =
        summary ? renderSummarySection(*summary, start, annotator) + QLatin1Char('\n') : QString();
    QString glossaryHTML = renderGlossary(glossary, annotator);

    qsizetype characters = 0;
    for (const SavedSession::Line& line : session.lines) {
        // Unrecognized lines are left out, so their text does not swell the character figure in
        // the header.
        if (!line.unrecognized) {
            characters += TextGraphemes::count(line.text);
        }
    }
    // Has to be read after renderTimeline; earlier the counter would still be at zero and the page
    // would show no corrections.
    const int corrected = annotator.totalCorrectedCount();
    QString data = dataBlockJSON(
        ExportEnvelope{QDateTime::currentDateTimeUtc(), trimmedScene, session, summary});

    QString head = QStringLiteral("<!DOCTYPE html>\n"
                                  "<html lang=\"zh-CN\">\n"
                                  "<head>\n"
                                  "  <meta charset=\"UTF-8\">\n"
                                  "  <meta name=\"viewport\" content=\"width=device-width, "
                                  "initial-scale=1.0\">\n"
                                  "  <title>") +
                   escapeHTML(title) + QStringLiteral(" - Quillmere</title>\n  <style>\n");
    QString top = QStringLiteral("  </style>\n</head>\n<body>\n  <div class=\"page-shell\">\n");
    top += renderHeader(title, date, durationText(duration), session, characters, glossary.size(),
                        corrected, trimmedScene);
    top += renderToolbar(summary.has_value(), glossary.size(), corrected);
    top += summaryHTML;
    top += QStringLiteral("    <main class=\"workspace-grid\">\n"
                          "      <section id=\"transcript\" class=\"transcript-panel\" "
                          "aria-labelledby=\"transcript-heading\">\n"
                          "        <div class=\"section-head\">\n"
                          "          <h2 id=\"transcript-heading\">转写时间轴</h2>\n"
                          "          <span class=\"section-sub\">共 ") +
           QString::number(ExportFacts::spokenLineCount(session)) +
           QStringLiteral(" 句 · 点击高亮术语可定位右侧释义</span>\n"
                          "        </div>\n");
    QString middle =
        QStringLiteral("\n      </section>\n"
                       "      <aside id=\"glossary\" class=\"glossary-panel\" "
                       "aria-labelledby=\"glossary-heading\">\n"
                       "        <div class=\"section-head\">\n"
                       "          <h2 id=\"glossary-heading\">专业术语词典</h2>\n"
                       "          <span class=\"section-sub\">点击卡片可在正文中定位</span>\n"
                       "        </div>\n");
    // The last tag opens the data element. A browser does not decode entities inside a script
    // element, so the JSON is added just as dataBlockJSON made it and must not go through
    // escapeHTML.
    QString tail = QStringLiteral("\n      </aside>\n"
                                  "    </main>\n"
                                  "    <footer class=\"doc-footer\">\n"
                                  "      <span>由 Quillmere 本地导出</span>\n"
                                  "      <span>内嵌结构化 JSON 数据（#quillmere-data）</span>\n"
                                  "    </footer>\n"
                                  "  </div>\n"
                                  "  <script id=\"quillmere-data\" type=\"application/json\">\n");
    // The order of this list is the order of the page. QString shares its data, so building the
    // list from the braced values copies no page text.
    return {std::move(head),
            pageStylesheet(),
            std::move(top),
            std::move(timeline),
            std::move(middle),
            std::move(glossaryHTML),
            std::move(tail),
            std::move(data),
            QStringLiteral("\n  </script>\n  <script>\n"),
            pageScript(),
            QStringLiteral("  </script>\n</body>\n</html>\n")};
}

} // namespace

QString renderHTML(const SavedSession& session, const std::optional<SessionSummary>& summary,
                   const QString& scene) {
    const QList<QString> parts = renderPageParts(session, summary, scene);
    // The sizes are summed before anything is appended, so the page is allocated once instead of
    // growing, and moving its text, part by part.
    qsizetype size = 0;
    for (const QString& part : parts) {
        size += part.size();
    }
    QString page;
    page.reserve(size);
    for (const QString& part : parts) {
        page += part;
    }
    return page;
}

QByteArray renderHTMLUtf8(const SavedSession& session, const std::optional<SessionSummary>& summary,
                          const QString& scene) {
    const QList<QString> parts = renderPageParts(session, summary, scene);
    // A UTF-16 unit never takes more than three bytes; the pages the
    // reservation leaves untouched are never handed out by the system.
    qsizetype most = 0;
    for (const QString& part : parts) {
        most += part.size() * 3;
    }
    QByteArray bytes;
    // Reserving the upper bound also keeps the buffer in place while the parts are appended, which
    // the address range computed below relies on.
    bytes.reserve(most);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // First touches of fresh memory were the largest single cost of a long
    // page (half its time); in large pages they are hundreds of times fewer.
    // Only a reservation that the allocator maps on its own (beyond its
    // largest threshold) is marked, never memory of its heap.
    constexpr std::uintptr_t largePage = 2 * 1024 * 1024;
    // This is 41,943,040 bytes. At three bytes a unit a page reaches it from 13,981,014 UTF-16
    // units on; shorter pages skip the call.
    constexpr qsizetype ownMappingBytes = 40 * 1024 * 1024;
    // The start is rounded up and the end down to a 2 MiB boundary, so the range covers only whole
    // large pages inside the reservation. Counted in large pages, a buffer from 0.5 to 21.5 gives
    // the range 1 to 21.
    const auto from =
        (reinterpret_cast<std::uintptr_t>(bytes.data()) + largePage - 1) & ~(largePage - 1);
    const auto to =
        (reinterpret_cast<std::uintptr_t>(bytes.data()) + std::uintptr_t(most)) & ~(largePage - 1);
    // The result is not checked: the call is only a hint, and the bytes written are the same if it
    // fails.
    if (most >= ownMappingBytes && to > from) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
    // Encoded a slice at a time, so what is encoded is still in the cache
    // when it is copied on; a slice never ends between the halves of a pair,
    // and every part begins and ends with markup, so the bytes are those of
    // the whole page's toUtf8().
    constexpr qsizetype slice = 16384;
    for (const QString& part : parts) {
        for (qsizetype at = 0; at < part.size();) {
            // A part of 20,000 units is encoded as 16,384 and then 3,616. If the unit at index
            // 16,383 is a high surrogate, the first slice takes 16,385 and the second 3,615.
            qsizetype count = std::min(slice, part.size() - at);
            if (at + count < part.size() && part.at(at + count - 1).isHighSurrogate()) {
                ++count;
            }
            bytes += QStringView(part).sliced(at, count).toUtf8();
            at += count;
        }
    }
    return bytes;
}

// The C locale keeps the user's language settings out of the name, and the time has no colons,
// which Windows forbids in file names. On a machine eight hours ahead of UTC, 01:02:03 UTC ends
// the name in "-090203.html".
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
