// What the history index's tests share: sessions of every kind the search
// meets, the queries it is checked with, the list as a view that follows the
// index has it, the plain scan of the files every answer must agree with,
// and what befalls the files behind the program's back.
#pragma once

#include "data/DataFolder.h"
#include "data/HistoryIndex.h"
#include "data/HistoryMatcher.h"
#include "data/SessionStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <set>

namespace HistoryTestSupport {

inline SavedSession session(int day, std::optional<QString> title, const QStringList& lines,
                            const QStringList& terms = {}) {
    SavedSession s;
    s.id = QUuid::createUuid();
    s.date = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).addDays(day);
    s.title = std::move(title);
    s.language = QStringLiteral("auto");
    s.source = QStringLiteral("系统音频");
    for (const QString& text : lines) {
        s.lines.append({text, s.date, {}, QStringLiteral("原文只在这里")});
    }
    for (const QString& term : terms) {
        s.terms.append({term, QStringLiteral("expansion"), QStringLiteral("解释")});
    }
    return s;
}

// Mixed Chinese and English, titles and terms, short lines, lines that
// hold a line feed, a NUL or U+FFFD themselves, quotes, and characters that
// lower to more than one.
inline QList<SavedSession> variedSessions() {
    return {
        session(0, QStringLiteral("Kafka 周会"),
                {QStringLiteral("我们把服务部署到 Kubernetes 集群上"), QStringLiteral("P99 延迟"),
                 QStringLiteral("he said \"hi\" twice")},
                {QStringLiteral("RAG")}),
        session(1, std::nullopt,
                {QStringLiteral("第一句 İstanbul"), QStringLiteral("网关的重试策略")},
                {QStringLiteral("GraphQL")}),
        session(2, std::nullopt, {QStringLiteral("ab"), QStringLiteral("cd")}),
        session(3, QStringLiteral("  "),
                {QStringLiteral("有\n换行的一句"), QStringLiteral("第二句")}),
        session(4, std::nullopt,
                {QStringLiteral("空") + QChar(0) + QStringLiteral("字符"),
                 QStringLiteral("乱码\ufffd之后")},
                {QStringLiteral("B")}),
    };
}

// Queries of one to six characters and beyond, and those that hold a line
// feed, NUL, U+FFFD or a broken surrogate.
inline const QStringList& queries() {
    static const QStringList all = {
        QStringLiteral("部"),        QStringLiteral("部署"),
        QStringLiteral("部署到"),    QStringLiteral("部署到 kubernetes 集群"),
        QStringLiteral("k"),         QStringLiteral("ku"),
        QStringLiteral("kub"),       QStringLiteral("kubern"),
        QStringLiteral("p99"),       QStringLiteral("周会"),
        QStringLiteral("kafka 周"),  QStringLiteral("rag"),
        QStringLiteral("graph"),     QStringLiteral("原文"),
        QStringLiteral("expansion"), QStringLiteral("bc"),
        QStringLiteral("b\nc"),      QStringLiteral("有\n换行"),
        QStringLiteral("\"hi\""),    QStringLiteral("\""),
        QStringLiteral("i̇stanbul"),  QStringLiteral("istanbul"),
        QStringLiteral("未命名"),    QStringLiteral("第"),
        QStringLiteral("句"),        QStringLiteral("系统音频"),
        QStringLiteral("zq"),        QStringLiteral("句\n有"),
        QStringLiteral("空") + QChar(0),
        QStringLiteral("空\n字"),   QStringLiteral("\ufffd"),
        QStringLiteral("码\ufffd之"), QStringLiteral("乱码") + QChar(0xd800),
        QString(QChar(0)),          QStringLiteral("字符\n乱码"),
    };
    return all;
}

// Sessions that tell each other apart by their number.
inline SavedSession numbered(int n) {
    return session(10 + n, std::nullopt,
                   {QStringLiteral("会话 %1 开场").arg(n), QStringLiteral("第 %1 句").arg(n % 7)},
                   {QStringLiteral("Term%1").arg(n)});
}

// The varied sessions and `count` numbered ones, in a fresh data folder;
// the numbered ones as saved.
inline QList<SavedSession> saveHistory(int count) {
    QDir(DataFolder::path()).removeRecursively();
    for (const SavedSession& s : variedSessions()) {
        EXPECT_TRUE(SessionStore::save(s));
    }
    QList<SavedSession> saved;
    for (int n = 0; n < count; ++n) {
        saved.append(numbered(n));
        EXPECT_TRUE(SessionStore::save(saved.back()));
    }
    return saved;
}

// Queries only some numbered sessions answer.
inline const QStringList numberedQueries = {QStringLiteral("会话 12 开"), QStringLiteral("会话 3"),
                                            QStringLiteral("term7"), QStringLiteral("第 2 句")};

inline void fillFullText(HistoryIndex& index) {
    while (index.indexText({}, std::chrono::milliseconds(1000))) {
    }
}

// The list as a view that applies every change handed over has it.
struct FollowedList {
    QList<HistoryEntry> entries;
    quint64 generation = 0;

    void apply(const HistoryListChange& change) {
        if (change.reset) {
            entries.clear();
        }
        generation = change.generation != 0 ? change.generation : generation;
        for (const HistoryEntry& gone : change.removed) {
            entries.removeIf([&](const HistoryEntry& e) {
                return e.key == gone.key && e.fileName == gone.fileName;
            });
        }
        for (const HistoryEntry& entry : change.upserted) {
            entries.removeIf([&](const HistoryEntry& e) {
                return e.fileName == entry.fileName && e.date == entry.date;
            });
            entries.append(entry);
        }
        std::sort(entries.begin(), entries.end(), listsBefore);
    }
    HistoryIndex::Publish publish() {
        return [this](HistoryListChange change) { apply(change); };
    }
};

// The keys of the listed sessions whose files, each read whole, hold `query`.
inline std::set<qint64> holding(const QString& query, const QList<HistoryEntry>& listed) {
    std::set<qint64> keys;
    for (const HistoryEntry& entry : listed) {
        const auto read = SessionStore::readHistoryFile(entry.fileName);
        if (read && read->holds(query)) {
            keys.insert(entry.key);
        }
    }
    return keys;
}

// What the matcher finds for the keys of `list`.
inline std::set<qint64> found(HistoryMatcher& matcher, const QString& query,
                              const FollowedList& list) {
    std::set<qint64> keys;
    EXPECT_TRUE(matcher.match(
        query, nullptr, {}, [&](std::vector<qint64> batch) { keys.insert(batch.begin(), batch.end()); },
        {}, list.generation, &list.entries));
    return keys;
}

// Every query of the table, and `more`, finds in `list` what the plain scan
// of the files finds.
inline void expectEveryQueryAnswered(HistoryMatcher& matcher, const FollowedList& list,
                                     const QStringList& more = {}) {
    for (const QString& query : queries() + more) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(found(matcher, query, list), holding(query, list.entries));
    }
}

inline QString databasePath() {
    return DataFolder::filePath(QStringLiteral("history-index.db"));
}

// Runs statements on the database behind the index's back.
inline void sqlite(const char* sql, const std::function<void(sqlite3*)>& more = {}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &db), SQLITE_OK);
    if (more) {
        more(db);
    }
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

inline qint64 sqliteValue(const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    qint64 value = -1;
    if (sqlite3_open(QFile::encodeName(databasePath()).constData(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// A disk that fails under the first page of `btree`, a table or index of the
// database (once the log is in the file, where the damage shows).
inline void spoil(const char* btree) {
    const qint64 page = sqliteValue("PRAGMA page_size");
    const qint64 root = sqliteValue(
        (QByteArray("SELECT rootpage FROM sqlite_master WHERE name = '") + btree + "'").constData());
    ASSERT_GT(root, 1) << btree;
    sqlite("PRAGMA wal_checkpoint(TRUNCATE)");
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((root - 1) * page));
    file.write(QByteArray(int(page), '\xa5'));
}

// Rewrites a file's bytes in place of `from` with `to`, keeping its size and
// times, as a restore or a sync that keeps times does.
inline void rewriteKeepingTimes(const QString& path, const QByteArray& from, const QByteArray& to) {
    ASSERT_EQ(from.size(), to.size());
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(bytes.contains(from)) << from.toStdString();
    bytes.replace(from, to);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace HistoryTestSupport
