#include "app/TranscriptModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>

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

TEST(TranscriptModel, RewritesManyTextsWithOneNoticePerRunOfRows) {
    TranscriptModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < 6; ++i) {
        model.append(line(QString::number(i)));
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Row 3 keeps its text, so rows 1-2 and 4-5 are the two runs; rows
    // out of range are left out.
    model.replaceTexts({{1, QStringLiteral("一")},
                        {2, QStringLiteral("二")},
                        {3, QStringLiteral("3")},
                        {4, QStringLiteral("四")},
                        {5, QStringLiteral("五")},
                        {9, QStringLiteral("x")}});
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 4);
    EXPECT_EQ(changed.at(1).at(1).toModelIndex().row(), 5);
    QStringList texts;
    for (const TranscriptLine& l : model.lines()) {
        texts.append(l.text);
    }
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("0"), QStringLiteral("一"), QStringLiteral("二"),
                           QStringLiteral("3"), QStringLiteral("四"), QStringLiteral("五")}));
}

} // namespace

// Views tell the sides apart by the kind; the text shown (and stored) stays
// the line's own, whatever a file named its speaker.
TEST(TranscriptModel, GivesEachSpeakerItsKindAndKeepsItsText) {
    using Kind = Speaker::Kind;
    const struct {
        std::optional<QString> speaker;
        Kind kind;
    } cases[] = {
        {Speaker::self, Kind::Self},
        {Speaker::peer, Kind::Peer},
        {QStringLiteral("主持人"), Kind::Other},
        {QStringLiteral("我 "), Kind::Other},
        {QString(), Kind::None},
        {std::nullopt, Kind::None},
    };
    TranscriptModel model;
    for (const auto& c : cases) {
        TranscriptLine l = line(QStringLiteral("x"));
        l.speaker = Speaker::fromText(c.speaker);
        model.append(l);
    }
    for (int row = 0; row < model.count(); ++row) {
        const auto& c = cases[row];
        EXPECT_EQ(model.data(model.index(row), TranscriptModel::SpeakerKindRole).toInt(),
                  int(c.kind))
            << row;
        EXPECT_EQ(model.data(model.index(row), TranscriptModel::SpeakerRole).toString(),
                  c.speaker.value_or(QString()));
    }
    EXPECT_EQ(model.roleNames().value(TranscriptModel::SpeakerKindRole), "speakerKind");
}

// Whether a line waits is kept as rows come and go, never scanned for; it
// must agree with the lines after every kind of change.
TEST(TranscriptModel, KnowsWhetherALineWaitsAfterEveryKindOfChange) {
    TranscriptModel model;
    const auto waiting = [](const QString& text) {
        TranscriptLine l = line(text);
        l.pendingCorrection = true;
        return l;
    };
    const auto settled = [&](int row) {
        TranscriptLine l = model.at(row);
        l.pendingCorrection = false;
        return l;
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool waits;
    } steps[] = {
        {"a settled line", [&] { model.append(line(QStringLiteral("a"))); }, false},
        {"a waiting line", [&] { model.append(waiting(QStringLiteral("b"))); }, true},
        {"its text rewritten",
         [&] {
             model.replaceTexts({{1, QStringLiteral("b2")}});
         },
         true},
        {"it settles", [&] { model.replace(1, settled(1)); }, false},
        {"one waits at the front", [&] { model.insert(0, waiting(QStringLiteral("c"))); }, true},
        {"the oldest trimmed", [&] { model.keepNewest(2); }, false},
        {"all replaced by a waiting one", [&] { model.setLines({waiting(QStringLiteral("d"))}); },
         true},
        {"it is removed", [&] { model.removeAt(0); }, false},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(model.hasPendingCorrection(), step.waits) << step.what;
    }
}
