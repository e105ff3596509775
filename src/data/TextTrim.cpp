#include "data/TextTrim.h"

namespace TextTrim {

QString trimmedOf(const QString& text, QStringView characters) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text.at(begin))) {
        ++begin;
    }
    while (end > begin && characters.contains(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString trimmedSlashes(const QString& text) {
    return trimmedOf(text.trimmed(), u"/");
}

} // namespace TextTrim
