#include "ExportSamples.h"
#include "data/HTMLExporter.h"

#include <gtest/gtest.h>

using namespace ExportSamples;

namespace {

class FixedTimeZone : public ::testing::Environment {
public:
    void SetUp() override { useFixedTimeZone(); }
};
[[maybe_unused]] const auto* const fixedTimeZone =
    ::testing::AddGlobalTestEnvironment(new FixedTimeZone);

// Number of rows in each utterance group, in order.
QList<int> groupSizes(const QString& timeline) {
    QList<int> sizes;
    const QStringList groups =
        timeline.split(QStringLiteral("<article class=\"utterance-group\">"));
    for (qsizetype i = 1; i < groups.size(); ++i) {
        sizes.append(
            static_cast<int>(groups.at(i).count(QStringLiteral("<div class=\"utterance\""))));
    }
    return sizes;
}

} // namespace

TEST(HTMLExporterText, ClockAndDurationTextsAtTheirBoundaries) {
    const std::pair<double, const char*> clocks[] = {
        {0, "00:00"},      {-5, "00:00"},       {59.4, "00:59"},          {59.5, "01:00"},
        {3599.4, "59:59"}, {3599.5, "1:00:00"}, {36000 + 61, "10:01:01"},
    };
    for (const auto& [seconds, text] : clocks) {
        EXPECT_EQ(HTMLExporter::relativeClock(seconds), QString::fromUtf8(text)) << seconds;
    }
    const std::pair<double, const char*> durations[] = {
        {0, "0 秒"},
        {-3, "0 秒"},
        {59.4, "59 秒"},
        {59.5, "1 分 00 秒"},
        {125, "2 分 05 秒"},
        {3599.5, "1 小时 00 分 00 秒"},
        {7384, "2 小时 03 分 04 秒"},
    };
    for (const auto& [seconds, text] : durations) {
        EXPECT_EQ(HTMLExporter::durationText(seconds), QString::fromUtf8(text)) << seconds;
    }
    EXPECT_EQ(HTMLExporter::defaultFileName(at(0)),
              QStringLiteral("Quillmere-2025-03-04-130607.html"));
}

TEST(HTMLExporterText, TimelineGroupsSplitAtPauses) {
    struct Case {
        const char* name;
        QList<double> offsets;
        QList<int> sizes;
    };
    QList<double> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.append(i);
    }
    const QList<double> eleven = twelve.mid(0, 11);
    const Case cases[] = {
        {"gaps of 14 s", {0, 14, 28}, {3}},
        {"gap of 15 s", {0, 15}, {1, 1}},
        {"12 rows then 6 s", twelve + QList<double>{17}, {12, 1}},
        {"12 rows then 5.9 s", twelve + QList<double>{16.9}, {13}},
        {"11 rows then 10 s", eleven + QList<double>{20}, {12}},
        {"clock going back", {0, -30, 5}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<SavedSession::Line> lines;
        for (double offset : c.offsets) {
            lines.append(line(offset, QStringLiteral("句子")));
        }
        HTMLExporter::Annotator annotator({}, {});
        EXPECT_EQ(groupSizes(HTMLExporter::renderTimeline(lines, at(0), annotator)), c.sizes);
    }
}

TEST(HTMLExporterText, RowsCarryTimeSpeakerAndMarkedText) {
    HTMLExporter::Annotator annotator({term(QStringLiteral("GPT"))}, {});
    const QString timeline = HTMLExporter::renderTimeline(
        {line(0, QStringLiteral("开场")),
         line(14.4, QStringLiteral("用 GPT <b>"), QStringLiteral(" 我 ")),
         line(20, QStringLiteral("好"), QStringLiteral("对方")),
         line(40, QStringLiteral("x"), QStringLiteral("  "))},
        at(0), annotator);

    EXPECT_TRUE(timeline.contains(
        QStringLiteral("<div class=\"utterance\" id=\"line-1\" data-has-term=\"1\">\n"
                       "            <time class=\"u-time\" datetime=\"2025-03-04T05:06:21Z\" "
                       "title=\"13:06:21 (+00:14)\">13:06:21</time>\n"
                       "            <span class=\"u-speaker speaker-me\">我</span>\n"
                       "            <div class=\"u-text\">用 <mark class=\"term-ref\" "
                       "data-term=\"term-0\">GPT</mark> "
                       "&lt;b&gt;</div>\n"
                       "          </div>")))
        << timeline.toStdString();
    EXPECT_TRUE(timeline.contains(QStringLiteral("id=\"line-0\" data-has-term=\"0\"")));
    EXPECT_TRUE(
        timeline.contains(QStringLiteral("<span class=\"u-speaker speaker-peer\">对方</span>")));
    EXPECT_EQ(timeline.count(QStringLiteral("u-speaker")), 2); // a blank speaker shows no pill
    EXPECT_TRUE(
        timeline.contains(QStringLiteral("<div class=\"group-marker\">+00:00 · 13:06:07</div>")));
    EXPECT_TRUE(
        timeline.contains(QStringLiteral("<div class=\"group-marker\">+00:40 · 13:06:47</div>")));
}
