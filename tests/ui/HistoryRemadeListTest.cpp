// The history browser's list over the program's own history worker when the
// index under it breaks and is made anew: what it shows for the query in
// force, and for every query after, is what reading every file finds.
#include "AppHarness.h"
#include "app/HistoryController.h"
#include "app/HistoryWorker.h"
#include "ui/panel/HistoryBrowserRules.h"
#include "ui/panel/HistoryFilterModel.h"

#include "../data/HistoryTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

using namespace HistoryTestSupport;

SavedSession numbered(int n) {
    return session(10 + n, std::nullopt,
                   {QStringLiteral("会话 %1 开场").arg(n), QStringLiteral("第 %1 句").arg(n % 7)},
                   {QStringLiteral("Term%1").arg(n)});
}

// The ids the list shows, and those of the listed sessions whose files hold
// the query, in the list's order.
QList<QUuid> shownIds(const HistoryFilterModel& filtered) {
    QList<QUuid> ids;
    for (int row = 0; row < filtered.rowCount(); ++row) {
        ids << filtered.index(row, 0).data(SessionListModel::IdRole).toUuid();
    }
    return ids;
}

QList<QUuid> holdingIds(const SessionListModel& list, const QString& query) {
    QList<QUuid> ids;
    const QString normalized = HistoryBrowserRules::normalizedQuery(query);
    for (const HistoryEntry& entry : list.sessions()) {
        const auto read = SessionStore::readHistoryFile(entry.fileName);
        if (read && read->holds(normalized)) {
            ids << entry.id;
        }
    }
    return ids;
}

// The index breaks while it stores new sessions (the index that keeps the
// file names unique), or while it puts their text into its full-text index
// in the background: either way the list starts again from the index made
// anew at once, and the browser's search, the query typed before kept,
// answers from that index alone.
TEST(HistoryRemadeList, TheListAndItsSearchFollowAnIndexMadeAnew) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"storing what it read", "sqlite_autoindex_session_1"},
        {"indexing text", "text_index_data"},
    };
    for (const auto& [when, btree] : cases) {
        SCOPED_TRACE(when);
        AppHarness harness; // its data folder
        for (int n = 0; n < 40; ++n) {
            ASSERT_TRUE(SessionStore::save(numbered(n)));
        }
        HistoryController::Hooks hooks; // nothing is shown or handed on here
        hooks.ending = [] { return false; };
        HistoryController history(std::move(hooks));
        const auto settled = [&](qsizetype count, const HistoryFilterModel& filtered) {
            return waitUntil(
                [&] {
                    return history.loaded().isFinished() && history.sessions().size() == count &&
                           !history.worker().indexing() && !filtered.searching();
                },
                60000);
        };
        HistoryFilterModel filtered;
        filtered.setSessions(history.model());
        filtered.setQuery(QStringLiteral("会话 1"));
        ASSERT_TRUE(settled(40, filtered));
        ASSERT_EQ(shownIds(filtered), holdingIds(*history.model(), filtered.query()));

        spoil(btree);
        for (int n = 40; n < 50; ++n) {
            ASSERT_TRUE(SessionStore::save(numbered(n)));
        }
        LogCapture log("quillmere.data");
        ASSERT_TRUE(waitFor(history.reload(), 60000));
        ASSERT_TRUE(settled(50, filtered));
        ASSERT_TRUE(log.messages().join(u'\n').contains(QStringLiteral("failed while ") +
                                                          QLatin1String(when)))
            << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(shownIds(filtered), holdingIds(*history.model(), filtered.query()));
        for (const char* query : {"会话 4", "term2", "第 3 句", "开场"}) {
            filtered.setQuery(QString::fromUtf8(query));
            ASSERT_TRUE(settled(50, filtered));
            EXPECT_EQ(shownIds(filtered), holdingIds(*history.model(), filtered.query()))
                << query;
        }
    }
}

} // namespace
