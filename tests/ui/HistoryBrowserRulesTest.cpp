#include "app/SessionListModel.h"
#include "ui/panel/HistoryBrowserRules.h"
#include "ui/panel/HistoryFilterModel.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimeZone>

namespace {

SavedSession session(const QString& name, std::optional<QString> title, const QStringList& lines,
                     const QStringList& terms = {}) {
    SavedSession s;
    s.id = QUuid::createUuid();
    s.date = QDateTime(QDate(2024, 1, 5), QTime(14, 5));
    s.title = std::move(title);
    s.source = name;
    for (const QString& text : lines) {
        s.lines.append({.text = text, .date = s.date});
    }
    for (const QString& term : terms) {
        s.terms.append({.term = term, .expansion = QStringLiteral("Expansion ") + term,
                        .explanation = QStringLiteral("释义 ") + term});
    }
    return s;
}

// Newest first, as the state holds them. `source` names each for the checks.
QList<SavedSession> history() {
    SavedSession edited = session(QStringLiteral("edited"), std::nullopt, {QStringLiteral("改过的句子")});
    edited.lines[0].originalText = QStringLiteral("Original wording");
    return {
        session(QStringLiteral("titled"), QStringLiteral("Weekly API review"), {QStringLiteral("会议开始")}),
        session(QStringLiteral("untitled"), std::nullopt, {QStringLiteral("我们来看一下 Kafka 的延迟"),
                                                           QStringLiteral("然后讨论 GraphQL")}),
        session(QStringLiteral("terms"), QStringLiteral("周会"), {QStringLiteral("没有关键词")},
                {QStringLiteral("RAG"), QStringLiteral("Embedding")}),
        edited,
        session(QStringLiteral("empty"), std::nullopt, {}),
    };
}

QStringList sourcesOf(const QList<SavedSession>& sessions) {
    QStringList names;
    for (const SavedSession& s : sessions) {
        names << s.source;
    }
    return names;
}

TEST(HistoryBrowserRules, SearchesTitlesTermNamesAndLineText) {
    const QList<SavedSession> all = history();
    struct Case {
        const char* name;
        QString query;
        QStringList expected;
    } const cases[] = {
        {"empty", "", {"titled", "untitled", "terms", "edited", "empty"}},
        {"only blanks", " \t\n ", {"titled", "untitled", "terms", "edited", "empty"}},
        {"title in another case, blanks around", "  API ", {"titled"}},
        {"display title from the first line", "kafka", {"untitled"}},
        {"a later line", "graphql", {"untitled"}},
        {"a term name only", "rag", {"terms"}},
        {"the untitled text", "未命名", {"empty"}},
        {"term expansions are not searched", "expansion", {}},
        {"term explanations are not searched", "释义", {}},
        {"the recognised text of an edit is not searched", "original", {}},
        {"the source is not searched", "edited", {}},
        {"a substring inside a word", "aph", {"untitled"}},
    };
    for (const Case& c : cases) {
        const QString query = HistoryBrowserRules::normalizedQuery(c.query);
        EXPECT_EQ(sourcesOf(HistoryBrowserRules::filteredHistory(all, query)), c.expected) << c.name;
    }
}

TEST(HistoryFilterModel, FollowsTheQueryAndTheHistory) {
    SessionListModel list;
    list.setSessions(history());
    HistoryFilterModel filtered;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy countChanged(&filtered, &HistoryFilterModel::countChanged);
    filtered.setSessions(&list);
    EXPECT_EQ(filtered.count(), 5);

    filtered.setQuery(QStringLiteral(" Kafka"));
    ASSERT_EQ(filtered.count(), 1);
    EXPECT_EQ(filtered.query(), QStringLiteral(" Kafka")) << "kept as typed";
    const QModelIndex row = filtered.index(0, 0);
    EXPECT_EQ(row.data(SessionListModel::SourceRole).toString(), QStringLiteral("untitled"));
    EXPECT_EQ(row.data(HistoryFilterModel::CountTextRole).toString(), QStringLiteral("2 句 · 0 词"));
    EXPECT_GT(countChanged.count(), 1);

    // A rename elsewhere reloads the list; the search applies to the new one.
    QList<SavedSession> reloaded = history();
    reloaded[0].title = QStringLiteral("Kafka 周报");
    list.setSessions(reloaded);
    EXPECT_EQ(filtered.count(), 2);
    EXPECT_EQ(filtered.index(0, 0).data(SessionListModel::DisplayTitleRole).toString(), QStringLiteral("Kafka 周报"));

    filtered.setQuery(QStringLiteral("没有这个词"));
    EXPECT_EQ(filtered.count(), 0);
    list.setSessions({});
    filtered.setQuery(QString());
    EXPECT_EQ(filtered.count(), 0);

    const QHash<int, QByteArray> roles = filtered.roleNames();
    EXPECT_EQ(roles.value(HistoryFilterModel::CountTextRole), QByteArray("countText"));
    EXPECT_EQ(roles.value(SessionListModel::DisplayTitleRole), QByteArray("displayTitle"));
}

TEST(HistoryBrowserRules, Texts) {
    EXPECT_EQ(HistoryBrowserRules::headerTitle(0), QStringLiteral("历史会话（0）"));
    EXPECT_EQ(HistoryBrowserRules::headerTitle(12), QStringLiteral("历史会话（12）"));
    EXPECT_EQ(HistoryBrowserRules::countText(12, 3), QStringLiteral("12 句 · 3 词"));
    EXPECT_EQ(HistoryBrowserRules::noMatchText(QStringLiteral(" k8s  ")), QStringLiteral("没有匹配「 k8s  」的历史会话。"));
}

TEST(HistoryBrowserRules, DateLineInTheUsersLocale) {
    const QDateTime start(QDate(2024, 1, 5), QTime(14, 5));
    const QString source = QStringLiteral("系统音频 + MacBook 麦克风");
    struct Case {
        const char* locale;
        QString expected;
    } const cases[] = {
        {"zh_CN", QStringLiteral("2024年1月5日 14:05 · ") + source},
        {"en_US", QStringLiteral("Jan 5, 2024 2:05 PM · ") + source},
        {"en_GB", QStringLiteral("5 Jan 2024 14:05 · ") + source},
        {"de_DE", QStringLiteral("5. Jan. 2024 14:05 · ") + source},
        {"zh_TW", QStringLiteral("2024年1月5日 下午2:05 · ") + source},
        // A desktop without a language set.
        {"C", QStringLiteral("5 Jan 2024 14:05 · ") + source},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryBrowserRules::dateLine(start, source, QLocale(QString::fromLatin1(c.locale))), c.expected)
            << c.locale;
    }
    // Stored dates come back in UTC; the row shows local time.
    EXPECT_EQ(HistoryBrowserRules::dateLine(start.toUTC(), source, QLocale(QStringLiteral("zh_CN"))),
              QStringLiteral("2024年1月5日 14:05 · ") + source);
}

TEST(HistoryBrowserRules, RowMenu) {
    using HistoryBrowserRules::RowAction;
    const auto idle = HistoryBrowserRules::rowMenu(false);
    QStringList titles;
    for (const auto& entry : idle) {
        titles << (entry.isSeparator ? QStringLiteral("---") : entry.title);
        EXPECT_TRUE(entry.isEnabled) << entry.title.toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"导出结构化 HTML 纪要…", "复制为 Markdown", "---", "重命名…", "删除此会话"}));
    EXPECT_TRUE(idle[4].isDestructive);
    EXPECT_EQ(idle[4].action, RowAction::Delete);

    const auto exporting = HistoryBrowserRules::rowMenu(true);
    EXPECT_FALSE(exporting[0].isEnabled) << "one export at a time";
    EXPECT_TRUE(exporting[1].isEnabled && exporting[3].isEnabled && exporting[4].isEnabled);
}

TEST(HistoryBrowserRules, RenameStartsFromTheStoredTitle) {
    const SavedSession untitled =
        session({}, std::nullopt, {QStringLiteral("这是一段很长的第一句话，用来检查显示标题会在二十六个字之后被截断")});
    EXPECT_EQ(HistoryBrowserRules::renameDraft(untitled), untitled.displayTitle());
    EXPECT_TRUE(HistoryBrowserRules::renameDraft(untitled).endsWith(QStringLiteral("…")));
    EXPECT_EQ(HistoryBrowserRules::renameDraft(session({}, QStringLiteral("  周会  "), {QStringLiteral("x")})),
              QStringLiteral("  周会  "));
    EXPECT_EQ(HistoryBrowserRules::renameDraft(session({}, QStringLiteral("   "), {QStringLiteral("x")})),
              QStringLiteral("   "))
        << "a blank stored title is still the title";
    EXPECT_EQ(HistoryBrowserRules::renameDraft(session({}, std::nullopt, {})), QStringLiteral("未命名会话"));
}

} // namespace
