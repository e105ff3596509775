#include "app/LongText.h"

#include "data/TextGraphemes.h"

namespace LongText {

bool isCut(const QString& text, qsizetype limit) {
    // A character is at least one code unit: a short text needs no count.
    return text.size() > limit && TextGraphemes::cutAfter(text, limit).has_value();
}

QString shown(const QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return text;
    }
    const auto cut = TextGraphemes::cutAfter(text, limit);
    return cut ? text.first(*cut) + QChar(0x2026) : text;
}

} // namespace LongText
