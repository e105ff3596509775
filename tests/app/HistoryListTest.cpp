#include "app/SessionListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <random>

namespace {

HistoryEntry entry(int file, int day, const QString& title = {}) {
    static qint64 nextKey = 1;
    HistoryEntry e;
    e.key = nextKey++;
    e.id = QUuid::createUuid();
    e.date = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC).addDays(day);
    e.fileName = QStringLiteral("%1.json").arg(file, 4, 10, QLatin1Char('0'));
    e.displayTitle = title.isEmpty() ? e.fileName : title;
    return e;
}

QList<HistoryEntry> sorted(QList<HistoryEntry> list) {
    std::sort(list.begin(), list.end(), listsBefore);
    return list;
}

// What the index hands over when the folder went from one list to the
// other: the rows that went or moved to another date, and the rows that are
// new or were rewritten.
HistoryListChange changeBetween(const QList<HistoryEntry>& before,
                                const QList<HistoryEntry>& after) {
    HistoryListChange change;
    for (const HistoryEntry& old : before) {
        const auto now = std::find_if(after.begin(), after.end(),
                                      [&](const HistoryEntry& e) { return e.key == old.key; });
        if (now == after.end() || now->date != old.date) {
            change.removed.push_back({.key = old.key, .date = old.date, .fileName = old.fileName});
        }
    }
    for (const HistoryEntry& now : after) {
        if (!before.contains(now)) {
            change.upserted.push_back(now);
        }
    }
    std::shuffle(change.upserted.begin(), change.upserted.end(), std::mt19937(5));
    return change;
}

// Whatever happened to the folder between two lists (files gone, new,
// rewritten, given another date, several on one day), the change turns the
// old list into the new one in the model, row by row and never by a reset;
// files that stayed as they were are left alone.
TEST(HistoryListChange, TurnsOneListIntoTheOther) {
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        QList<HistoryEntry> before;
        for (int file = 0; file < int(random() % 30); ++file) {
            before.append(entry(file, int(random() % 8)));
        }
        QList<HistoryEntry> after;
        int untouched = 0;
        for (const HistoryEntry& old : before) {
            switch (random() % 5) {
            case 0: // removed
                break;
            case 1: { // rewritten
                HistoryEntry renamed = old;
                renamed.displayTitle = QStringLiteral("renamed");
                after.append(renamed);
                break;
            }
            case 2: { // its date changed by hand
                HistoryEntry moved = old;
                moved.date = moved.date.addDays(int(random() % 5) - 2);
                after.append(moved);
                break;
            }
            default:
                after.append(old);
                ++untouched;
            }
        }
        for (int file = 100; file < 100 + int(random() % 6); ++file) {
            after.append(entry(file, int(random() % 8)));
        }
        before = sorted(before);
        after = sorted(after);

        const HistoryListChange change = changeBetween(before, after);
        EXPECT_LE(int(change.removed.size()), int(before.size()) - untouched);

        SessionListModel model;
        model.setSessions(before);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.apply(change);
        ASSERT_EQ(model.sessions(), after) << "round " << round;
        EXPECT_EQ(reset.count(), 0);
        EXPECT_LE(int(changed.count()), int(change.upserted.size()));
    }
}

} // namespace
