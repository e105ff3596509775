#pragma once

#include <QString>
#include <QStringView>

// Trimming that QString::trimmed() does not offer. Addresses typed by people
// arrive with spaces, line breaks and stray slashes at either end.
namespace TextTrim {

// Removes every character of `characters` from both ends.
QString trimmedOf(const QString& text, QStringView characters);

// White space and line breaks, then every "/" at both ends:
// " https://host/v1// \n" -> "https://host/v1".
QString trimmedSlashes(const QString& text);

} // namespace TextTrim
