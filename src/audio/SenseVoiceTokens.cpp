#include "audio/SenseVoiceTokens.h"

namespace SenseVoiceTokens {

namespace {

// The characters std::isspace accepts in the C locale, which is what the
// library's stream reader splits on.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

QByteArrayView trimmed(QByteArrayView line) {
    while (!line.isEmpty() && isSpace(line.front())) {
        line = line.sliced(1);
    }
    while (!line.isEmpty() && isSpace(line.back())) {
        line.chop(1);
    }
    return line;
}

bool isInteger(QByteArrayView text) {
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        text = text.sliced(1);
    }
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isUsableLine(QByteArrayView line) {
    qsizetype i = 0;
    while (i < line.size() && !isSpace(line[i])) {
        ++i;
    }
    while (i < line.size() && isSpace(line[i])) {
        ++i;
    }
    return i == line.size() || isInteger(line.sliced(i));
}

} // namespace

std::optional<int> firstBadLine(QByteArrayView contents) {
    int number = 0;
    bool anyToken = false;
    while (!contents.isEmpty()) {
        ++number;
        const qsizetype newline = contents.indexOf('\n');
        const QByteArrayView line = trimmed(newline < 0 ? contents : contents.first(newline));
        contents = newline < 0 ? QByteArrayView() : contents.sliced(newline + 1);
        if (line.isEmpty()) {
            continue;
        }
        if (!isUsableLine(line)) {
            return number;
        }
        anyToken = true;
    }
    if (!anyToken) {
        return 1;
    }
    return std::nullopt;
}

} // namespace SenseVoiceTokens
