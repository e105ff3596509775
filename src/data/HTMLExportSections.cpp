// The timeline, the summary section and the glossary of the exported page.
// Each part is indented for the depth at which the page places it; the
// whitespace carries no meaning.
#include "data/DateText.h"
#include "data/ExportFacts.h"
#include "data/HTMLExporter.h"
#include "data/JsonCoding.h"
#include "data/Speaker.h"

#include <algorithm>

namespace HTMLExporter {

namespace {

// Depths of the parts inside the page: the transcript and the glossary sit
// in the workspace grid's two columns, the summary section in the page shell.
constexpr int timelineDepth = 4;
constexpr int glossaryDepth = 4;
constexpr int summaryDepth = 2;

QString pad(int depth) {
    return QString(depth * 2, QLatin1Char(' '));
}

// A new group starts after a long pause, or after a shorter one once the
// group has grown long.
constexpr double groupBreakSeconds = 15;
constexpr double longGroupBreakSeconds = 6;
constexpr qsizetype longGroupRows = 12;

void indent(QString& out, int depth) {
    static constexpr QLatin1String spaces("                                        ");
    out += spaces.left(depth * 2);
}

// Everything a row needs besides its line, made once per timeline.
struct RowContext {
    QDateTime start;
    DateText::LocalClock clock;
};

// One row, appended. Rows are the bulk of a long page: everything is written
// straight into the timeline's text, without a string per piece.
void appendRow(QString& out, qsizetype index, const SavedSession::Line& line,
               const RowContext& context, Annotator& annotator) {
    const int depth = timelineDepth + 1;
    indent(out, depth);
    out += line.unrecognized ? QLatin1String(R"(<div class="utterance utterance-lost" id="line-)")
                             : QLatin1String(R"(<div class="utterance" id="line-)");
    out += QString::number(index);
    out += QLatin1String(R"(" data-has-term=")");
    // Known once the text is marked: the digit is set then.
    const qsizetype hasTermAt = out.size();
    out += QLatin1String("0\">\n");

    indent(out, depth + 1);
    out += QLatin1String(R"(<time class="u-time" datetime=")");
    DateText::appendISO(out, line.date);
    out += QLatin1String(R"(" title=")");
    const qsizetype clockAt = out.size();
    context.clock.append(out, line.date);
    const qsizetype clockLength = out.size() - clockAt;
    out += QLatin1String(" (+");
    out += ExportFacts::relativeClock(ExportFacts::secondsBetween(context.start, line.date));
    out += QLatin1String(")\">");
    out += QStringView(out).sliced(clockAt, clockLength).toString();
    out += QLatin1String("</time>\n");

    if (const std::optional<QString> said = Speaker::textOf(line.speaker)) {
        if (const QString speaker = said->trimmed(); !speaker.isEmpty()) {
            const bool me = Speaker::kindOf(speaker) == Speaker::Kind::Self;
            indent(out, depth + 1);
            out += QLatin1String(R"(<span class="u-speaker )");
            out += me ? QLatin1String("speaker-me") : QLatin1String("speaker-peer");
            out += QLatin1String("\">");
            appendEscapedHTML(out, speaker);
            out += QLatin1String("</span>\n");
        }
    }
    indent(out, depth + 1);
    out += QLatin1String(R"(<div class="u-text">)");
    // A line that says speech was lost holds no terms of anyone's.
    if (line.unrecognized) {
        appendEscapedHTML(out, line.text);
    } else if (annotator.annotateInto(out, line.text, false)) {
        out[hasTermAt] = QLatin1Char('1');
    }
    out += QLatin1String("</div>\n");
    indent(out, depth);
    out += QLatin1String("</div>\n");
}

void appendGroupOpening(QString& out, const QDateTime& groupStart, const RowContext& context) {
    const int depth = timelineDepth;
    indent(out, depth);
    out += QLatin1String("<article class=\"utterance-group\">\n");
    indent(out, depth + 1);
    out += QLatin1String(R"(<div class="group-marker">+)");
    appendEscapedHTML(
        out, ExportFacts::relativeClock(ExportFacts::secondsBetween(context.start, groupStart)));
    out += QStringLiteral(" · ");
    appendEscapedHTML(out, context.clock.text(groupStart));
    out += QLatin1String("</div>\n");
}

QString sectionHead(int depth, const QString& headingID, const QString& heading,
                    const QString& sub) {
    return pad(depth) + QStringLiteral("<div class=\"section-head\">\n") + pad(depth + 1) +
           QStringLiteral("<h2 id=\"") + headingID + QStringLiteral("\">") + heading +
           QStringLiteral("</h2>\n") + pad(depth + 1) +
           QStringLiteral("<span class=\"section-sub\">") + sub + QStringLiteral("</span>\n") +
           pad(depth) + QStringLiteral("</div>\n");
}

QString renderCalibration(const Annotator& annotator, int depth) {
    QList<ReplacementHit> chips;
    QList<QString> keys;
    for (auto it = annotator.replacementHits().cbegin(); it != annotator.replacementHits().cend();
         ++it) {
        keys.append(it.key());
    }
    std::sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        const int countA = annotator.replacementHits().value(a).count;
        const int countB = annotator.replacementHits().value(b).count;
        return countA != countB ? countA > countB : a < b;
    });

    QStringList rendered;
    for (const QString& key : keys) {
        const ReplacementHit& hit = annotator.replacementHits()[key];
        rendered.append(QStringLiteral("<span class=\"calib-chip\"><del>") + escapeHTML(hit.wrong) +
                        QStringLiteral("</del> → <strong>") + escapeHTML(hit.right) +
                        QStringLiteral("</strong> <em>×") + QString::number(hit.count) +
                        QStringLiteral("</em></span>"));
    }
    return pad(depth) + QStringLiteral("<details class=\"calibration-details\">\n") +
           pad(depth + 1) + QStringLiteral("<summary>已对照术语表自动校准 ") +
           QString::number(annotator.totalCorrectedCount()) +
           QStringLiteral(" 处语音识别误词（涉及 ") + QString::number(keys.size()) +
           QStringLiteral(" 组专业名词）</summary>\n") + pad(depth + 1) +
           QStringLiteral("<div class=\"calib-list\">") + rendered.join(QLatin1Char(' ')) +
           QStringLiteral("</div>\n") + pad(depth) + QStringLiteral("</details>\n");
}

QString renderChapterCard(qsizetype k, const SessionSummary::Chapter& chapter,
                          const QDateTime& start, Annotator& annotator, int depth) {
    const QString target = QStringLiteral("line-") + QString::number(chapter.startLineIndex);
    const QString span =
        ExportFacts::relativeClock(ExportFacts::secondsBetween(start, chapter.startDate)) +
        QStringLiteral(" – ") +
        ExportFacts::relativeClock(ExportFacts::secondsBetween(start, chapter.endDate));

    QString html =
        pad(depth) + QStringLiteral("<article class=\"chapter-card searchable-chapter\">\n");
    html += pad(depth + 1) + QStringLiteral("<div class=\"chapter-top\">\n");
    html += pad(depth + 2) + QStringLiteral("<span class=\"chapter-index\">") +
            QStringLiteral("%1").arg(k + 1, 2, 10, QLatin1Char('0')) + QStringLiteral("</span>\n");
    html += pad(depth + 2) + QStringLiteral("<h4 class=\"chapter-title\">") +
            annotator.annotate(chapter.title, true).html + QStringLiteral("</h4>\n");
    html += pad(depth + 2) + QStringLiteral("<a class=\"time-jump\" href=\"#") + target +
            QStringLiteral("\" data-jump-line=\"") + target +
            QStringLiteral("\" title=\"跳转到该时间段转写原文\">") + escapeHTML(span) +
            QStringLiteral(" ↗</a>\n");
    html += pad(depth + 1) + QStringLiteral("</div>\n");
    if (!chapter.summary.isEmpty()) {
        html += pad(depth + 1) + QStringLiteral("<p class=\"chapter-summary\">") +
                annotator.annotate(chapter.summary, true).html + QStringLiteral("</p>\n");
    }
    if (!chapter.points.isEmpty()) {
        html += pad(depth + 1) + QStringLiteral("<ul class=\"bullet-list chapter-points\">\n");
        for (const QString& point : chapter.points) {
            html += pad(depth + 2) + QStringLiteral("<li>") + annotator.annotate(point, true).html +
                    QStringLiteral("</li>\n");
        }
        html += pad(depth + 1) + QStringLiteral("</ul>\n");
    }
    html += pad(depth) + QStringLiteral("</article>");
    return html;
}

} // namespace

QString renderTimeline(const QList<SavedSession::Line>& lines, const QDateTime& start,
                       Annotator& annotator) {
    if (lines.isEmpty()) {
        return pad(timelineDepth) +
               QStringLiteral("<p class=\"empty-hint\">本次会话暂无转写文本。</p>");
    }
    const RowContext context{start, {}};
    QString out;
    // About what a row takes: its markup and its text, with room for the
    // marks of a text dense with terms. Growing a string of megabytes
    // copies it whole, and a long timeline used to grow twice.
    qsizetype textSize = 0;
    for (const SavedSession::Line& line : lines) {
        textSize += line.text.size();
    }
    out.reserve(lines.size() * 400 + textSize * 4);
    Group group;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SavedSession::Line& line = lines.at(i);
        bool opens = i == 0;
        if (!opens) {
            const double gap = ExportFacts::secondsBetween(lines.at(i - 1).date, line.date);
            opens = gap >= groupBreakSeconds ||
                    (group.rows >= longGroupRows && gap >= longGroupBreakSeconds);
        }
        if (opens) {
            if (i > 0) {
                indent(out, timelineDepth);
                out += QLatin1String("</article>\n");
            }
            group = Group{line.date};
            appendGroupOpening(out, group.startDate, context);
        }
        appendRow(out, i, line, context, annotator);
        ++group.rows;
    }
    indent(out, timelineDepth);
    out += QLatin1String("</article>");
    return out;
}

QString renderSummarySection(const SessionSummary& summary, const QDateTime& start,
                             Annotator& annotator) {
    const int depth = summaryDepth;
    QString html = pad(depth) + QStringLiteral("<section id=\"ai-summary\" class=\"summary-panel\" "
                                               "aria-labelledby=\"summary-heading\">\n");
    html +=
        sectionHead(depth + 1, QStringLiteral("summary-heading"), QStringLiteral("AI 结构化总结"),
                    QStringLiteral("已结合本场术语解释校准专业名词"));
    html += pad(depth + 1) + QStringLiteral("<div class=\"overview-lead\">") +
            annotator.annotate(summary.overview, true).html + QStringLiteral("</div>\n");

    if (!summary.takeaways.isEmpty()) {
        html += pad(depth + 1) + QStringLiteral("<div class=\"takeaways-box\">\n");
        html += pad(depth + 2) + QStringLiteral("<h3>核心要点与结论</h3>\n");
        html += pad(depth + 2) + QStringLiteral("<ul class=\"bullet-list\">\n");
        for (const QString& takeaway : summary.takeaways) {
            html += pad(depth + 3) + QStringLiteral("<li>") +
                    annotator.annotate(takeaway, true).html + QStringLiteral("</li>\n");
        }
        html += pad(depth + 2) + QStringLiteral("</ul>\n");
        html += pad(depth + 1) + QStringLiteral("</div>\n");
    }

    if (!annotator.replacementHits().isEmpty()) {
        html += renderCalibration(annotator, depth + 1);
    }

    if (!summary.chapters.isEmpty()) {
        html += pad(depth + 1) + QStringLiteral("<div class=\"chapters-block\">\n");
        html += pad(depth + 2) + QStringLiteral("<h3>分段章节纪要（") +
                QString::number(summary.chapters.size()) + QStringLiteral(" 段）</h3>\n");
        html += pad(depth + 2) + QStringLiteral("<div class=\"chapters-grid\">\n");
        for (qsizetype k = 0; k < summary.chapters.size(); ++k) {
            html += renderChapterCard(k, summary.chapters.at(k), start, annotator, depth + 3) +
                    QLatin1Char('\n');
        }
        html += pad(depth + 2) + QStringLiteral("</div>\n");
        html += pad(depth + 1) + QStringLiteral("</div>\n");
    }
    html += pad(depth) + QStringLiteral("</section>");
    return html;
}

QString renderGlossary(const QList<SavedSession::Term>& terms, const Annotator& annotator) {
    if (terms.isEmpty()) {
        return pad(glossaryDepth) +
               QStringLiteral("<p class=\"empty-hint\">本次会话未提取到专业术语。</p>");
    }
    QString html = pad(glossaryDepth) + QStringLiteral("<div class=\"glossary-list\">\n");
    for (qsizetype i = 0; i < terms.size(); ++i) {
        html += renderTermCard(i, terms.at(i), annotator) + QLatin1Char('\n');
    }
    html += pad(glossaryDepth) + QStringLiteral("</div>");
    return html;
}

QString renderTermCard(qsizetype index, const SavedSession::Term& term,
                       const Annotator& annotator) {
    const int depth = glossaryDepth + 1;
    const QString id = QStringLiteral("term-") + QString::number(index);
    const QString name = term.term.trimmed();
    const QString expansion = term.expansion.trimmed();
    const QString description = term.explanation.trimmed();
    const int hits = annotator.termHits().value(id, 0);

    QString html = pad(depth) + QStringLiteral("<article class=\"term-card\" id=\"") + id +
                   QStringLiteral("\" data-term-card=\"") + id +
                   QStringLiteral("\" tabindex=\"0\">\n");
    html += pad(depth + 1) + QStringLiteral("<div class=\"term-head\">\n");
    html += pad(depth + 2) + QStringLiteral("<strong class=\"term-name\">") + escapeHTML(name) +
            QStringLiteral("</strong>\n");
    if (hits >= 1) {
        html += pad(depth + 2) +
                QStringLiteral("<span class=\"term-count\" title=\"在转写原文中命中 ") +
                QString::number(hits) + QStringLiteral(" 次，点击循环跳转\">") +
                QString::number(hits) + QStringLiteral(" 次</span>\n");
    }
    html += pad(depth + 1) + QStringLiteral("</div>\n");
    if (!expansion.isEmpty() && expansion.compare(name, Qt::CaseInsensitive) != 0) {
        html += pad(depth + 1) + QStringLiteral("<div class=\"term-expansion\">") +
                escapeHTML(expansion) + QStringLiteral("</div>\n");
    }
    html += pad(depth + 1) + QStringLiteral("<p class=\"term-desc\">") + escapeHTML(description) +
            QStringLiteral("</p>\n");
    html += pad(depth) + QStringLiteral("</article>");
    return html;
}

} // namespace HTMLExporter
