#include "data/HistoryMatcher.h"
#include "data/DataFolder.h"
#include "data/HistoryDigest.h"
#include "data/HistoryIndex.h"
#include "data/SessionStore.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <set>

namespace {

using HistoryTestSupport::session;

class HistoryMatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(DataFolder::path()).removeRecursively();
        for (const SavedSession& s : HistoryTestSupport::variedSessions()) {
            ASSERT_TRUE(SessionStore::save(s));
        }
        ASSERT_TRUE(index.refresh({}));
        for (const HistoryEntry& entry : index.listed()) {
            stored.emplace(entry.key, SessionStore::readHistoryFile(entry.fileName).value());
        }
        ASSERT_EQ(stored.size(), 5u);
    }

    std::set<qint64> expected(const QString& query, const std::vector<qint64>* within = nullptr) {
        std::set<qint64> keys;
        for (const auto& [key, s] : stored) {
            if (s.holds(query) &&
                (!within || std::find(within->begin(), within->end(), key) != within->end())) {
                keys.insert(key);
            }
        }
        return keys;
    }

    // What the matcher finds; `pending` what it had still to look through
    // once the full-text indexes had answered, and nothing of it was found
    // before.
    std::set<qint64> found(const QString& query, const std::vector<qint64>* within = nullptr,
                           std::vector<qint64>* pending = nullptr) {
        std::set<qint64> keys;
        bool answered = false;
        EXPECT_TRUE(matcher.match(
            query, within, {},
            [&](std::vector<qint64> batch) {
                for (const qint64 key : batch) {
                    if (pending) {
                        EXPECT_EQ(answered,
                                  std::binary_search(pending->begin(), pending->end(), key));
                    }
                }
                keys.insert(batch.begin(), batch.end());
            },
            [&](std::vector<qint64> left) {
                EXPECT_FALSE(answered);
                answered = true;
                if (pending) {
                    *pending = std::move(left);
                }
            }));
        EXPECT_TRUE(answered);
        return keys;
    }

    HistoryIndex index = HistoryIndex::forDataFolder();
    HistoryMatcher matcher;
    std::map<qint64, SavedSession> stored;
};

// Every query, of one to six characters and beyond, finds what the search
// rule finds over the sessions read whole: before the text is in the
// full-text indexes (from the index's own copy, once they have answered)
// and after; among some sessions only when asked. None reads a session
// file, not even one holding a line feed, a NUL, U+FFFD or a broken
// surrogate.
TEST_F(HistoryMatcherTest, FindsWhatTheRuleFinds) {
    ASSERT_TRUE(QDir(SessionStore::sessionsFolder()).removeRecursively());
    const QStringList& queries = HistoryTestSupport::queries();
    for (const bool indexed : {false, true}) {
        if (indexed) {
            while (index.indexText({}, std::chrono::milliseconds(1000))) {
            }
        }
        std::vector<qint64> all;
        for (const auto& [key, s] : stored) {
            all.push_back(key);
        }
        for (const QString& query : queries) {
            SCOPED_TRACE((indexed ? "indexed: " : "read: ") + query.toStdString());
            std::vector<qint64> pending;
            EXPECT_EQ(found(query, nullptr, &pending), expected(query));
            const bool odd = HistoryDigest::isOdd(query);
            EXPECT_EQ(pending, indexed || odd ? std::vector<qint64>() : all);
        }
        std::vector<qint64> some;
        for (const auto& [key, s] : stored) {
            if (s.date.date().day() % 2 == 0) {
                some.push_back(key);
            }
        }
        for (const QString& query :
             {QStringLiteral("句"), QStringLiteral("第一句"), QStringLiteral("有\n换行")}) {
            SCOPED_TRACE("among some: " + query.toStdString());
            EXPECT_EQ(found(query, &some), expected(query, &some));
        }
    }
}

// A rewritten or removed session is found as it is now (under the key the
// list gives it then), and the text it had is found no more by either
// full-text index.
TEST_F(HistoryMatcherTest, FollowsRewrittenSessions) {
    while (index.indexText({}, std::chrono::milliseconds(1000))) {
    }
    const auto it = std::find_if(stored.begin(), stored.end(), [](const auto& entry) {
        return entry.second.title == QStringLiteral("Kafka 周会");
    });
    ASSERT_NE(it, stored.end());
    SavedSession rewritten = it->second;
    rewritten.lines[0].text = QStringLiteral("改成 Rust 了");
    ASSERT_TRUE(SessionStore::save(rewritten));
    ASSERT_TRUE(index.refresh({}));
    qint64 key = 0;
    for (const HistoryEntry& entry : index.listed()) {
        key = entry.id == rewritten.id ? entry.key : key;
    }
    for (const bool indexed : {false, true}) {
        if (indexed) {
            while (index.indexText({}, std::chrono::milliseconds(1000))) {
            }
        }
        EXPECT_EQ(found(QStringLiteral("rust")), std::set<qint64>{key});
        EXPECT_TRUE(found(QStringLiteral("kubernetes")).empty());
        EXPECT_TRUE(found(QStringLiteral("署")).empty());
    }
    ASSERT_TRUE(SessionStore::remove(rewritten.id));
    ASSERT_TRUE(index.refresh({}));
    EXPECT_TRUE(found(QStringLiteral("rust")).empty());
    EXPECT_TRUE(found(QStringLiteral("ru")).empty());
}

} // namespace
