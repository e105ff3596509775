/*
 * Checks the wording and search rules of the history browser, and the model that filters its list
 * by those rules. The rule tests call plain functions on sessions in memory; the model tests first
 * save sessions to disk and list them through a history index. Setting a query starts a search
 * that ends later, so a test waits for it to settle before it reads the final rows. When stored
 * sessions change, the order is save, refresh the index, pass the change to the list, settle,
 * read. Results are compared by each session's `source`, which the search itself does not look at.
 */
#include "ui/panel/HistoryBrowserRules.h"
#include "AppHarness.h"
#include "app/SessionListModel.h"
#include "data/HistoryIndex.h"
#include "data/SessionStore.h"
#include "ui/panel/HistoryFilterModel.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTimeZone>

namespace {

// Each call draws a new id, so two calls with the same arguments give sessions that differ in id.
// The expansion and explanation are a fixed prefix plus the term ("RAG" gives "Expansion RAG"), so
// a search for the prefix alone shows whether those fields are searched.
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
    // The text before the edit shares no word with the text after it, so a hit for "original"
    // could come from `originalText` alone.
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

// Keeps the order of the sessions, so comparing two of these lists checks their order as well as
// their members.
QStringList sourcesOf(const QList<SavedSession>& sessions) {
    QStringList names;
    for (const SavedSession& s : sessions) {
        names << s.source;
    }
    return names;
}

// Each case runs normalizedQuery and filteredHistory together: "  API " has to lose its blanks and
// its case somewhere between the two to find "Weekly API review", and a query of blanks has to end
// up like the empty one, which keeps all five sessions.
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
        // The case name is printed on failure, and EXPECT lets the remaining cases run.
        EXPECT_EQ(sourcesOf(HistoryBrowserRules::filteredHistory(all, query)), c.expected) << c.name;
    }
}

// The history as the program lists it: the sessions saved into a fresh
// history folder, newest first in the order given, listed by the index.
QList<HistoryEntry> saveAndList(QList<SavedSession> sessions) {
    // Emptied first, so that sessions saved by an earlier call cannot join this list.
    QDir(SessionStore::sessionsFolder()).removeRecursively();
    for (int i = 0; i < sessions.size(); ++i) {
        // The sessions come in with one shared date, which would leave their order open. A minute
        // less for each step gives 14:05, 14:04, 14:03 and so on, so newest first is the order
        // given. The list is a copy; the caller's dates stay as they were.
        sessions[i].date = QDateTime(QDate(2024, 1, 5), QTime(14, 5)).addSecs(-60 * i);
        EXPECT_TRUE(SessionStore::save(sessions[i]));
    }
    HistoryIndex index = HistoryIndex::forDataFolder();
    // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot be used in a
    // function that returns a list.
    EXPECT_TRUE(index.refresh({}));
    return index.listed();
}

// Reads through the model's rows and roles, as a view does, so it gives what is shown at this
// moment, which may be part of an answer while a search runs.
QStringList shownSources(const HistoryFilterModel& filtered) {
    QStringList names;
    for (int row = 0; row < filtered.rowCount(); ++row) {
        names << filtered.index(row, 0).data(SessionListModel::SourceRole).toString();
    }
    return names;
}

// Callers assert the result: if the search has not ended, the rows say nothing about the final
// answer.
bool settle(const HistoryFilterModel& filtered) {
    return waitUntil([&] { return !filtered.searching(); });
}

// The list the browser shows holds no lines; the history index answers the
// query on the search's thread. It lists what the rules list for every kind
// of query, typed on from the last one or not.
TEST(HistoryFilterModel, ListsWhatTheRulesList) {
    SessionListModel list;
    list.setSessions(saveAndList(history()));
    ASSERT_EQ(list.count(), 5);
    HistoryFilterModel filtered;
    QAbstractItemModelTester tester(&filtered,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    filtered.setSessions(&list);
    // A second set of the same sessions, with other ids and without the staggered dates. That does
    // no harm, as the comparison goes by source and order.
    const QList<SavedSession> all = history();
    // The last seven queries type a word and take it back. "a" finds titled, untitled and terms,
    // "ap" drops terms, "api" leaves titled; going back, the rows have to return, which narrowing
    // what is shown could not do.
    for (const char* query : {"", " \t\n ", "  API ", "kafka", "graphql", "rag", "未命名",
                              "expansion", "释义", "original", "edited", "aph", "会", "a", "ap",
                              "api", "ap", "a", ""}) {
        filtered.setQuery(QString::fromUtf8(query));
        ASSERT_TRUE(settle(filtered));
        // The expected list is worked out from the query the model reports, so a model that kept
        // the wrong query would be compared with that one; the settled rows still have to agree
        // with it.
        EXPECT_EQ(shownSources(filtered),
                  sourcesOf(HistoryBrowserRules::filteredHistory(
                      all, HistoryBrowserRules::normalizedQuery(filtered.query()))))
            << query;
    }
}

// Matches arrive from the search's thread while `searching` holds. A newer
// query stops the older one: nothing of it arrives afterwards. A query typed
// on from the last one only drops rows, in one step.
TEST(HistoryFilterModel, StreamsMatchesAndDropsAnOlderQuery) {
    QList<SavedSession> many;
    for (int i = 0; i < 120; ++i) {
        // The common words stand in the second line, so the display title, taken from the first,
        // cannot match them. Session 7 also has the word as a term and must still be listed once.
        many.append(session(
            QStringLiteral("s%1").arg(i), std::nullopt,
            {QStringLiteral("开场"), QStringLiteral("第 %1 场：共同的词 kubernetes").arg(i)},
            {i == 7 ? QStringLiteral("Kubernetes") : QStringLiteral("Other")}));
    }
    SessionListModel list;
    list.setSessions(saveAndList(many));
    HistoryFilterModel filtered;
    QAbstractItemModelTester tester(&filtered,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    filtered.setSessions(&list);

    // Two signals for one search: one when it starts and one when it ends. Matches that arrive in
    // between must not add more.
    QSignalSpy searching(&filtered, &HistoryFilterModel::searchingChanged);
    filtered.setQuery(QStringLiteral("kubernetes"));
    // True as soon as setQuery returns, which is what makes it right to wait for it to turn false.
    EXPECT_TRUE(filtered.searching());
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(filtered.count(), 120);
    EXPECT_EQ(searching.count(), 2);

    // Not a narrowing of "kubernetes", so rows may be inserted here. The spies below are made
    // after it has settled and do not count them.
    filtered.setQuery(QStringLiteral("场"));
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(filtered.count(), 120);
    QSignalSpy removed(&filtered, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&filtered, &QAbstractItemModel::rowsInserted);
    // The old query is the end of the new one, not its start, and this still counts as narrowing.
    // The numbers ending in 9 match: 9, 19, 29 up to 119, which makes 12.
    filtered.setQuery(QStringLiteral("9 场"));
    EXPECT_EQ(filtered.count(), 120) << "the rows stay until the narrower search has ended";
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(filtered.count(), 12);
    // A narrower answer is a subset of the rows on show, so nothing may be taken out and put back
    // in.
    EXPECT_EQ(inserted.count(), 0);

    // Stopped at once: the lines of the first query never show under the
    // second, which only its own lines match.
    QStringList shownUnderSecond;
    // Notes each row at the moment it is inserted, because a stray row that was removed again
    // would not show in the final list.
    QObject::connect(
        &filtered, &QAbstractItemModel::rowsInserted, &filtered,
        [&](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row) {
                shownUnderSecond
                    << filtered.index(row, 0).data(SessionListModel::SourceRole).toString();
            }
        });
    // All 120 sessions match this query, and the next one follows without a return to the event
    // loop. Any match of the first that still came through would be noted above.
    filtered.setQuery(QStringLiteral("共同的"));
    filtered.setQuery(QStringLiteral("第 99 场"));
    ASSERT_TRUE(settle(filtered));
    // The condition never holds, so this just runs the wait for its full 200 ms and gives late
    // arrivals time to show themselves.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(shownSources(filtered), QStringList{QStringLiteral("s99")});
    // The second query may rightly insert its own match; whatever is left after this came from the
    // first.
    shownUnderSecond.removeAll(QStringLiteral("s99"));
    EXPECT_TRUE(shownUnderSecond.isEmpty())
        << shownUnderSecond.join(QLatin1Char(' ')).toStdString();
}

// While the search indexes fill, a query typed on from the last one drops
// the rows the indexes rule out as soon as they have answered; a row they do
// not hold yet stays until it has been looked through.
TEST(HistoryFilterModel, ANarrowerQueryDropsWhatTheIndexesRuleOutFirst) {
    // Called for the files it leaves on disk; the list it returns is not needed.
    saveAndList({session(QStringLiteral("indexed, holds both"), std::nullopt,
                         {QStringLiteral("共同的词 窄")}),
                 session(QStringLiteral("indexed, holds the first"), std::nullopt,
                         {QStringLiteral("共同的词")})});
    SessionListModel list;
    HistoryIndex index = HistoryIndex::forDataFolder();
    // Hands each change the index reports to the list, so the list follows the same index object
    // whose indexing the test controls.
    const auto follow = [&](const HistoryListChange& change) { list.apply(change); };
    ASSERT_TRUE(index.refresh({}, follow));
    // Repeated until it answers false, so both sessions are in the search index before the third
    // is saved.
    while (index.indexText({}, std::chrono::milliseconds(1000))) {
    }
    SavedSession late = session(QStringLiteral("not indexed"), std::nullopt,
                                {QStringLiteral("共同的词")});
    // A day newer than the others, so this session comes first in the list.
    late.date = QDateTime(QDate(2024, 1, 6), QTime(9, 0));
    ASSERT_TRUE(SessionStore::save(late));
    ASSERT_TRUE(index.refresh({}, follow));
    // The test rests on this state: the refresh has listed the new session but its text is not in
    // the search index yet.
    ASSERT_EQ(index.unindexed(), 1);

    HistoryFilterModel filtered;
    filtered.setSessions(&list);
    filtered.setQuery(QStringLiteral("共同"));
    ASSERT_TRUE(settle(filtered));
    ASSERT_EQ(filtered.count(), 3);
    QStringList whenAnswered;
    // Takes the rows at the moment the indexes have answered, before the search as a whole has
    // ended.
    QObject::connect(&filtered, &HistoryFilterModel::answeringChanged, &filtered, [&] {
        if (!filtered.answering()) {
            whenAnswered = shownSources(filtered);
        }
    });
    // Three rows are on show. The indexes rule out "indexed, holds the first", which leaves two;
    // the session they do not hold is then looked through, lacks the last word and goes too, which
    // leaves one.
    filtered.setQuery(QStringLiteral("共同的词 窄"));
    EXPECT_TRUE(filtered.answering());
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(whenAnswered,
              (QStringList{QStringLiteral("not indexed"), QStringLiteral("indexed, holds both")}));
    EXPECT_EQ(shownSources(filtered), QStringList{QStringLiteral("indexed, holds both")});
}

// A session rewritten since the last search is searched as it is now; a
// session the list gains is searched for the query in force.
TEST(HistoryFilterModel, SearchesSessionsAsTheyAreNow) {
    SessionListModel list;
    const QList<HistoryEntry> listed = saveAndList(history());
    HistoryIndex index = HistoryIndex::forDataFolder();
    const auto follow = [&] {
        ASSERT_TRUE(index.refresh({}, [&](const HistoryListChange& change) { list.apply(change); }));
    };
    follow();
    HistoryFilterModel filtered;
    filtered.setSessions(&list);
    filtered.setQuery(QStringLiteral("rust"));
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(filtered.count(), 0);

    // Read back from its file instead of built again, so that saving it replaces the stored
    // session and does not add another. Entry 1 is "untitled", as saveAndList keeps the order
    // given.
    SavedSession rewritten = SessionStore::readHistoryFile(listed.at(1).fileName).value();
    rewritten.lines[1].text = QStringLiteral("然后讨论 Rust");
    ASSERT_TRUE(SessionStore::save(rewritten));
    // The query is not set again: the change that reaches the list has to start the new search by
    // itself.
    follow();
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(shownSources(filtered), QStringList{QStringLiteral("untitled")});

    SavedSession late = session(QStringLiteral("late"), std::nullopt,
                                {QStringLiteral("开场"), QStringLiteral("还是 Rust")});
    // Newer than the rest, so the gained session has to appear above "untitled", not at the end of
    // the matches.
    late.date = QDateTime(QDate(2025, 1, 1), QTime(8, 0));
    ASSERT_TRUE(SessionStore::save(late));
    follow();
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(shownSources(filtered),
              (QStringList{QStringLiteral("late"), QStringLiteral("untitled")}));

    // The opposite case: a session that matched no longer does, and its row has to leave while
    // "late" stays.
    rewritten.lines[1].text = QStringLiteral("不再提了");
    ASSERT_TRUE(SessionStore::save(rewritten));
    follow();
    ASSERT_TRUE(settle(filtered));
    EXPECT_EQ(shownSources(filtered), QStringList{QStringLiteral("late")});
}

TEST(HistoryBrowserRules, Texts) {
    EXPECT_EQ(HistoryBrowserRules::headerTitle(0), QStringLiteral("历史会话（0）"));
    EXPECT_EQ(HistoryBrowserRules::headerTitle(12), QStringLiteral("历史会话（12）"));
    EXPECT_EQ(HistoryBrowserRules::countText(12, 3), QStringLiteral("12 句 · 3 术语"));
    // The query is shown as typed, with its blanks, not in its normalized form.
    EXPECT_EQ(HistoryBrowserRules::noMatchText(QStringLiteral(" k8s  ")), QStringLiteral("没有匹配「 k8s  」的历史会话。"));
}

// Beside the count: the first read while it lists sessions already, then the
// sessions the search indexes do not hold yet; nothing once both are done.
TEST(HistoryBrowserRules, StatusBesideTheCount) {
    struct Case {
        bool loading;
        int total;
        int unindexed;
        QString text;
    };
    // With no sessions listed yet, loading shows nothing even if some are unindexed. With sessions
    // listed, the text about reading wins over the one about indexing: {true, 3, 3} gives the
    // first.
    const std::vector<Case> cases = {
        {true, 0, 0, {}},
        {true, 0, 5, {}},
        {true, 3, 3, QStringLiteral("正在读取历史存档…")},
        {false, 10000, 9876, QStringLiteral("正在为 9876 个会话建立搜索索引…")},
        {false, 3, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryBrowserRules::statusText(c.loading, c.total, c.unindexed), c.text)
            << c.loading << " " << c.total << " " << c.unindexed;
    }
}

TEST(HistoryBrowserRules, DateLineInTheUsersLocale) {
    // Built without a zone, so this is local time. The expected texts therefore hold in whatever
    // zone the tests run, and toUTC() below gives the same instant in another form.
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
    EXPECT_EQ(
        HistoryBrowserRules::dateLine(start.toUTC(), source, QLocale(QStringLiteral("zh_CN"))),
        QStringLiteral("2024年1月5日 14:05 · ") + source);
    // The rows speak the interface's language even in a process whose own
    // locale is C or English.
    for (const char* processLocale : {"C", "en_US"}) {
        // A default-made QLocale is a copy of the current default. It is put back at the end of
        // each round, because the default belongs to the whole process and would reach later
        // tests.
        const QLocale before;
        QLocale::setDefault(QLocale(QString::fromLatin1(processLocale)));
        EXPECT_EQ(HistoryBrowserRules::dateLine(start, source),
                  QStringLiteral("2024年1月5日 14:05 · ") + source)
            << processLocale;
        QLocale::setDefault(before);
    }
}

TEST(HistoryBrowserRules, RowMenu) {
    using HistoryBrowserRules::RowAction;
    // The argument tells whether an export is running.
    const auto idle = HistoryBrowserRules::rowMenu(false);
    QStringList titles;
    for (const auto& entry : idle) {
        titles << (entry.isSeparator ? QStringLiteral("---") : entry.title);
        EXPECT_TRUE(entry.isEnabled) << entry.title.toStdString();
    }
    // The separator takes position 2, so rename is entry 3 and delete entry 4 in the checks by
    // index.
    EXPECT_EQ(titles, (QStringList{"导出结构化 HTML 纪要…", "复制为 Markdown", "---", "重命名…", "删除此会话"}));
    EXPECT_TRUE(idle[4].isDestructive);
    EXPECT_EQ(idle[4].action, RowAction::Delete);

    const auto exporting = HistoryBrowserRules::rowMenu(true);
    EXPECT_FALSE(exporting[0].isEnabled) << "one export at a time";
    EXPECT_TRUE(exporting[1].isEnabled && exporting[3].isEnabled && exporting[4].isEnabled);
}

// Without a stored title the draft is the display title, cut short with "…" if the first line is
// long. A stored title is taken as it is, blanks included, and is not trimmed or replaced.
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
