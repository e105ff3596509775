#include "app/TranscriptModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

TranscriptLine line(const QString& text) {
    TranscriptLine l;
    l.text = text;
    l.date = QDateTime::currentDateTime();
    return l;
}

TEST(TranscriptModel, TrimsTheOldestRowsWithoutAReset) {
    TranscriptModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < 5; ++i) {
        model.append(line(QString::number(i)));
    }
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.keepNewest(3);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
    ASSERT_EQ(model.count(), 3);
    EXPECT_EQ(model.at(0).text, QStringLiteral("2"));
    EXPECT_EQ(model.data(model.index(2), TranscriptModel::TextRole).toString(), QStringLiteral("4"));
}

TEST(TranscriptModel, FindsLinesByIdFromEitherEnd) {
    TranscriptModel model;
    const TranscriptLine a = line(QStringLiteral("a"));
    model.append(a);
    model.append(line(QStringLiteral("b")));
    EXPECT_EQ(model.indexOf(a.id), 0);
    EXPECT_EQ(model.lastIndexOf(a.id), 0);
    EXPECT_FALSE(model.indexOf(QUuid::createUuid()).has_value());
}

} // namespace
