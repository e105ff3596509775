// The machine-readable copy of the session that the page carries.
#include "ExportSamples.h"
#include "PageMarkup.h"
#include "data/HTMLExporter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>

using namespace ExportSamples;
using namespace PageMarkup;

TEST(HTMLExporterPage, DataBlockHoldsTheEnvelopeAndCannotCloseItsScript) {
    SavedSession s = session({line(0, QStringLiteral("a </script><script>alert(1)</script>")),
                              line(1, QStringLiteral("<!--<script> \\<!-- \u2028 \"q\"")),
                              // A reader may take a raw byte-order mark for noise.
                              line(2, QStringLiteral("\uFEFFzero\uFEFF width")),
                              line(3, QStringLiteral("（未能识别 3 秒语音）")),
                              line(4, QStringLiteral("Kafka 集群"))});
    // Speech that was lost, and a line the language model corrected: the
    // page's data keeps both as the session file has them.
    s.lines[3].unrecognized = true;
    s.lines[4].recognizedText = QStringLiteral("卡夫卡 集群");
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
        lines.append({text, at(2), Speaker::fromText(text), text});
        lines.append({text, at(3), Speaker::fromText(QString()), std::nullopt});
        lines.append({text, at(4), Speaker::fromText(text), std::nullopt, true});
        lines.append({text, at(5), {}, text, false, text});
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
