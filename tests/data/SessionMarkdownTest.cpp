#include "data/SessionMarkdown.h"
#include "ExportSamples.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace ExportSamples;

TEST(SessionMarkdown, EmptySessionIsTitleFactsAndEmptyTimeline) {
    EXPECT_EQ(
        renderSessionMarkdown(session({}), std::nullopt, QStringLiteral("\n ")),
        QStringLiteral("# Quillmere 语音转写记录 · 2025-03-04 13:06\n"
                       "\n"
                       "> **时间**：2025-03-04 13:06 ｜ **时长**：0 秒 ｜ **音频源**：系统音频 ｜ "
                       "**语言**：中英自动 ｜ **统计**：0 句 · 0 术语\n"
                       "\n"
                       "## 转写时间轴\n"
                       "\n"
                       "_暂无转写文本_\n"));
}

TEST(SessionMarkdown, FullDocumentLayout) {
    SavedSession s = session(
        {line(0, QStringLiteral("聊聊 DEEPSEEK 和 mydeepseek"), QStringLiteral("我")),
         line(3725.5, QStringLiteral("好的 | *原样*"), QStringLiteral("  "))},
        {term(QStringLiteral("DeepSeek"), QStringLiteral("deepseek"), QStringLiteral("模型")),
         term(QStringLiteral("deepseek "), QStringLiteral("x"), QStringLiteral("重复")),
         term(QStringLiteral("RAG"), QStringLiteral(" Retrieval | Augmented "),
              QStringLiteral("检索\n增强"))});
    s.title = QStringLiteral("会话标题");
    s.language = QStringLiteral("en");
    s.source = QStringLiteral("系统音频 + 麦克风");
    SessionSummary summary;
    summary.title = QStringLiteral(" ");
    summary.overview = QStringLiteral("讨论了 deepseek。");
    summary.takeaways = {QStringLiteral("要点一")};
    summary.chapters = {chapter(QStringLiteral("开场"), 0, 0, 0, 0),
                        chapter(QStringLiteral("结尾"), 1, 1, 3725.5, 3725.5)};
    summary.chapters[0].summary = QStringLiteral("简述");
    summary.chapters[0].points = {QStringLiteral("点 A"), QStringLiteral("点 B")};
    summary.replacements = {{QStringLiteral("deepseek"), QStringLiteral("DeepSeek")}};

    EXPECT_EQ(
        renderSessionMarkdown(s, summary, QStringLiteral(" 大模型\n研讨 ")),
        QStringLiteral(
            "# 会话标题\n"
            "\n"
            "> **时间**：2025-03-04 13:06 ｜ **时长**：1 小时 02 分 06 秒 ｜ **音频源**：系统音频 "
            "+ 麦克风 ｜ **语言**：英文 ｜ **统计**：2 句 · 3 术语\n"
            "> **场景背景**：大模型\n研讨\n"
            "\n"
            "## AI 结构化总结\n"
            "\n"
            "讨论了 deepseek。\n"
            "\n"
            "### 核心结论与要点\n"
            "- 要点一\n"
            "\n"
            "### 分段章节纪要\n"
            "#### 01. 开场 (`00:00 – 00:00`)\n"
            "简述\n"
            "- 点 A\n"
            "- 点 B\n"
            "\n"
            "#### 02. 结尾 (`1:02:06 – 1:02:06`)\n"
            "\n"
            "## 专业术语词典\n"
            "\n"
            "| 术语 | 英文全称 | 释义 |\n"
            "| :--- | :--- | :--- |\n"
            "| **DeepSeek** | — | 模型 |\n"
            "| **RAG** | Retrieval \\| Augmented | 检索 增强 |\n"
            "\n"
            "## 转写时间轴\n"
            "\n"
            "- `13:06:07` `[我]` 聊聊 DeepSeek 和 mydeepseek\n"
            "- `14:08:12` `[  ]` 好的 | *原样*\n"));
}

TEST(SessionMarkdown, ReplacementsLongestFirstWithGuards) {
    struct Case {
        const char* name;
        QList<TermReplacement> pairs;
        const char* text;
        const char* expected;
    };
    const QList<TermReplacement> deepseek{{QStringLiteral("deepseek"), QStringLiteral("DeepSeek")}};
    const QList<TermReplacement> foo{{QStringLiteral("foo_"), QStringLiteral("Foo")}};
    const Case cases[] = {
        {"case-insensitive", deepseek, "DEEPSEEK 发布", "DeepSeek 发布"},
        {"letter before", deepseek, "mydeepseek", "mydeepseek"},
        {"chinese around", deepseek, "用deepseek的", "用DeepSeek的"},
        {"trailing underscore unguarded", foo, "x foo_bar", "x Foobar"},
        {"letter before underscore term", foo, "afoo_", "afoo_"},
        {"longer pair first",
         {{QStringLiteral("deep"), QStringLiteral("Deep")},
          {QStringLiteral("deep seek"), QStringLiteral("DeepSeek")}},
         "deep seek 和 deep",
         "DeepSeek 和 Deep"},
        {"later pair sees earlier output",
         {{QStringLiteral("kuber nets"), QStringLiteral("k8s kube")},
          {QStringLiteral("kube"), QStringLiteral("Kube")}},
         "kuber nets",
         "k8s Kube"},
        {"replacement taken literally",
         {{QStringLiteral("x"), QStringLiteral("\\1$0&")}},
         "a x b",
         "a \\1$0& b"},
        {"empty wrong skipped", {{QString(), QStringLiteral("!")}}, "abc", "abc"},
        {"no pairs", {}, "a|b", "a|b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applySummaryReplacements(QString::fromUtf8(c.text), c.pairs),
                  QString::fromUtf8(c.expected));
    }
}

// The table must survive a real GitHub-flavoured Markdown renderer: an
// escaped bar stays inside its cell and a line break does not end the row.
TEST(SessionMarkdown, TableKeepsItsCellsInCmarkGfm) {
    const QString cmark = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    if (cmark.isEmpty()) {
        GTEST_SKIP() << "cmark-gfm is not installed (Debian package cmark-gfm)";
    }
    const SavedSession s = session({}, {term(QStringLiteral("A|B"), QStringLiteral("x | y"),
                                             QStringLiteral("一|二\n三\r\n四\r五")),
                                        term(QStringLiteral("C"), {}, QStringLiteral("| lead"))});
    QProcess process;
    process.start(cmark, {QStringLiteral("--extension"), QStringLiteral("table")});
    ASSERT_TRUE(process.waitForStarted());
    process.write(renderSessionMarkdown(s, std::nullopt, {}).toUtf8());
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());

    const QStringList rows = html.split(QStringLiteral("<tr>")).mid(1);
    ASSERT_EQ(rows.size(), 3) << html.toStdString();
    for (const QString& row : rows) {
        EXPECT_EQ(row.count(QRegularExpression(QStringLiteral("<t[dh]"))), 3) << row.toStdString();
    }
    EXPECT_TRUE(rows.at(1).contains(QStringLiteral("<strong>A|B</strong>")));
    EXPECT_TRUE(rows.at(1).contains(QStringLiteral(">一|二 三 四 五</td>")));
    EXPECT_TRUE(rows.at(2).contains(QStringLiteral(">| lead</td>")));
}

// A line standing for lost speech is set apart in italics, no term is put
// right inside it, and the statistics count only the lines spoken.
TEST(SessionMarkdown, LostSpeechIsSetApartAndNotCounted) {
    SavedSession s =
        session({line(0, QStringLiteral("deepseek 上线")),
                 line(5, QStringLiteral("（13:06:12–13:06:15 的语音未能识别：deepseek 超时）"))});
    s.lines[1].unrecognized = true;
    SessionSummary summary;
    summary.replacements = {{QStringLiteral("deepseek"), QStringLiteral("DeepSeek")}};
    const QString text = renderSessionMarkdown(s, summary, {});
    EXPECT_TRUE(text.contains(QStringLiteral("**统计**：1 句 · 0 术语"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("- `13:06:07` DeepSeek 上线\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("- `13:06:12` _（13:06:12–13:06:15 的语音未能识别：deepseek 超时）_\n")));
}
