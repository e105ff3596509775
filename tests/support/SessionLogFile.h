#pragma once

// Reading back the session log that this test program's code wrote (each
// test program has its own data folder; see TestMain.cpp).
#include "data/DataFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace SessionLogFile {

// The whole log, or empty when nothing was written.
inline QString text() {
    QFile file(DataFolder::filePath(QStringLiteral("session.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The messages, oldest first: each line without its date ("yyyy-MM-dd
// HH:mm:ss +0000 "). A line that carries no date is kept as it is.
inline QStringList messages() {
    static const QRegularExpression dated(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000 )"));
    QStringList lines = text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) {
        line.remove(dated);
    }
    return lines;
}

// The messages written since `count` of them were there.
inline QStringList messagesSince(qsizetype count) {
    return messages().mid(count);
}

// True when `message` matches `pattern` from its first character to its last.
inline bool matches(const QString& message, const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
        .match(message)
        .hasMatch();
}

} // namespace SessionLogFile
