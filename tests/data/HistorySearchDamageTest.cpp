// Damage in the history index that only a search reads: a page of a
// full-text index once it is filled, or of the fields of odd sessions, which
// the index's own work does not touch again. The search that meets it
// answers from the sessions' files what the index would have, the damage is
// told once, and the index made anew answers from then on.
#include "data/HistoryIndex.h"
#include "data/HistoryMatcher.h"
#include "HistoryTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace {

using namespace HistoryTestSupport;

// A disk that fails under the file's first bytes, where SQLite tells its
// databases from any other file.
void spoilHeader() {
    sqlite("PRAGMA wal_checkpoint(TRUNCATE)");
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(100, '\xa5'));
}

int linesHolding(const QStringList& lines, const QString& text) {
    return int(lines.filter(text).size());
}

// What the matcher finds among `within` (sorted) of `list`: only those, and
// `answered` told once.
std::set<qint64> foundAmong(HistoryMatcher& matcher, const QString& query, const FollowedList& list,
                            const std::vector<qint64>& within) {
    std::set<qint64> keys;
    int answered = 0;
    EXPECT_TRUE(matcher.match(
        query, &within, {},
        [&](std::vector<qint64> batch) { keys.insert(batch.begin(), batch.end()); },
        [&](std::vector<qint64>) { ++answered; }, list.generation, &list.entries));
    EXPECT_EQ(answered, 1);
    for (const qint64 key : keys) {
        EXPECT_TRUE(std::binary_search(within.begin(), within.end(), key)) << key;
    }
    return keys;
}

// Whichever part of the index is damaged, every query finds at once what
// reading every file finds, among all sessions and among some; the damage
// is told once, however many queries meet it, and the index made anew on
// that word (once: the word again changes nothing) answers every query
// itself.
TEST(HistorySearchDamage, ASearchThatMeetsDamageAnswersFromTheFiles) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        // The writer does not come across it.
        bool onlySearched;
    };
    const std::vector<Case> cases = {
        {"the trigram index", [] { spoil("text_index_data"); }, true},
        {"the index of characters and pairs", [] { spoil("short_index_data"); }, true},
        {"the fields of odd sessions", [] { spoil("session_fields"); }, true},
        {"the file's header", spoilHeader, false},
    };
    for (const Case& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        saveHistory(60);
        HistoryIndex index = HistoryIndex::forDataFolder();
        FollowedList list;
        ASSERT_TRUE(index.refresh({}, list.publish()));
        fillFullText(index);
        damaged.damage();
        if (damaged.onlySearched) {
            LogCapture log("quillmere.data");
            ASSERT_TRUE(index.refresh({}, list.publish()));
            ASSERT_EQ(linesHolding(log.messages(), QStringLiteral("made anew")), 0);
        }

        int told = 0;
        quint64 toldGeneration = 0;
        QString failure;
        HistoryMatcher matcher({}, [&](quint64 generation, const QString& why) {
            ++told;
            toldGeneration = generation;
            failure = why;
        });
        std::vector<qint64> some;
        for (qsizetype i = 0; i < list.entries.size(); i += 3) {
            some.push_back(list.entries[i].key);
        }
        std::sort(some.begin(), some.end());
        {
            LogCapture log("quillmere.data");
            expectEveryQueryAnswered(matcher, list, numberedQueries);
            for (const QString& query : queries()) {
                SCOPED_TRACE("among some: " + query.toStdString());
                std::set<qint64> expected;
                for (const qint64 key : holding(query, list.entries)) {
                    if (std::binary_search(some.begin(), some.end(), key)) {
                        expected.insert(key);
                    }
                }
                EXPECT_EQ(foundAmong(matcher, query, list, some), expected);
            }
            EXPECT_GT(linesHolding(log.messages(), QStringLiteral("history search failed")), 1);
        }
        ASSERT_EQ(told, 1);
        EXPECT_EQ(toldGeneration, list.generation);
        EXPECT_FALSE(failure.isEmpty());

        LogCapture log("quillmere.data");
        ASSERT_TRUE(index.makeAnew(toldGeneration, failure));
        EXPECT_FALSE(index.makeAnew(toldGeneration, failure));
        const QStringList madeAnew = log.messages().filter(QStringLiteral("made anew"));
        ASSERT_EQ(madeAnew.size(), 1);
        EXPECT_TRUE(madeAnew[0].contains(QStringLiteral("failed while searching")) &&
                    madeAnew[0].contains(failure))
            << madeAnew[0].toStdString();
        ASSERT_TRUE(index.refresh({}, list.publish()));
        EXPECT_NE(list.generation, toldGeneration);
        EXPECT_EQ(list.entries.size(), 65);
        fillFullText(index);
        expectEveryQueryAnswered(matcher, list, numberedQueries);
        EXPECT_EQ(linesHolding(log.messages(), QStringLiteral("history search failed")), 0);
        EXPECT_EQ(told, 1);
    }
}

} // namespace
