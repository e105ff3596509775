// The history browser's list over the program's own history worker when the
// index under it breaks and is made anew: what it shows for the query in
// force, and for every query after, is what reading every file finds. So
// too when only a search meets the damage.
#include "AppHarness.h"
#include "app/HistoryController.h"
#include "app/HistoryWorker.h"
#include "ui/panel/HistoryBrowserController.h"
#include "ui/panel/HistoryBrowserRules.h"
#include "ui/panel/HistoryFilterModel.h"

#include "../data/HistoryTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

using namespace HistoryTestSupport;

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

// Damage that only a search meets (a page of the full-text index, which the
// history's own work does not touch again once it is filled), met by the
// browsers of the popover and of a detached window at once: each shows what
// reading every file finds as soon as its search ends, the index is made
// anew once, whichever of them told of it, and every query after is
// answered by the index made anew.
TEST(HistoryRemadeList, DamageOnlyASearchMeetsIsMadeAnewOnce) {
    AppHarness harness; // its data folder
    for (int n = 0; n < 40; ++n) {
        ASSERT_TRUE(SessionStore::save(numbered(n)));
    }
    HistoryController::Hooks hooks;
    hooks.ending = [] { return false; };
    HistoryController history(std::move(hooks));
    HistoryBrowserController browsers[2];
    for (HistoryBrowserController& browser : browsers) {
        browser.setHistory(&history);
    }
    const auto settled = [&] {
        return waitUntil(
            [&] {
                return history.loaded().isFinished() && history.sessions().size() == 40 &&
                       !history.worker().indexing() && !browsers[0].sessions()->searching() &&
                       !browsers[1].sessions()->searching();
            },
            60000);
    };
    ASSERT_TRUE(settled());

    spoil("text_index_data");
    LogCapture log("quillmere.data");
    int told = 0;
    quint64 damaged = 0;
    for (HistoryBrowserController& browser : browsers) {
        QObject::connect(
            browser.sessions(), &HistoryFilterModel::indexDamaged, [&](quint64 generation) {
                ++told;
                damaged = generation;
                // Unless the list has started again meanwhile.
                if (history.model()->generation() == generation) {
                    const HistoryFilterModel& filtered = *browser.sessions();
                    EXPECT_EQ(shownIds(filtered), holdingIds(*history.model(), filtered.query()));
                }
            });
    }
    const quint64 before = history.model()->generation();
    for (HistoryBrowserController& browser : browsers) {
        browser.sessions()->setQuery(QStringLiteral("会话 1"));
    }
    ASSERT_TRUE(waitUntil([&] { return told > 0; }, 60000));
    EXPECT_EQ(damaged, before);
    ASSERT_TRUE(waitUntil([&] { return history.model()->generation() != before; }, 60000));
    ASSERT_TRUE(settled());
    const auto madeAnew = [&] { return log.messages().filter(QStringLiteral("made anew")); };
    ASSERT_EQ(madeAnew().size(), 1);
    EXPECT_TRUE(madeAnew()[0].contains(QStringLiteral("failed while searching")))
        << madeAnew()[0].toStdString();
    const qsizetype failedBefore = log.messages().filter(QStringLiteral("search failed")).size();
    EXPECT_GE(failedBefore, told);
    for (const char* query : {"会话 1", "会话 12", "term2", "第 3 句", "开场"}) {
        for (HistoryBrowserController& browser : browsers) {
            browser.sessions()->setQuery(QString::fromUtf8(query));
        }
        ASSERT_TRUE(settled());
        for (const HistoryBrowserController& browser : browsers) {
            EXPECT_EQ(shownIds(*browser.sessions()),
                      holdingIds(*history.model(), browser.sessions()->query()))
                << query;
        }
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("search failed")).size(), failedBefore);
    EXPECT_EQ(madeAnew().size(), 1);
}

} // namespace
