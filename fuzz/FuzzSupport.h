#pragma once

// Shared by the fuzz targets: a property check that turns a failed law into
// a crash the fuzzer keeps, and a reader that turns raw input bytes into
// typed values.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzzPropertyFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// A law the code under test must keep for every input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fuzzPropertyFailed(#condition, __FILE__, __LINE__);                                    \
        }                                                                                          \
    } while (false)

// Takes typed values off the front of the input; once it runs dry every
// value is zero or empty, so a target never reads past the end.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    bool empty() const { return left_ == 0; }

    std::uint8_t byte() {
        if (left_ == 0) {
            return 0;
        }
        --left_;
        return *data_++;
    }

    std::uint32_t number(std::uint32_t below) {
        const std::uint32_t value = std::uint32_t(byte()) | std::uint32_t(byte()) << 8;
        return below == 0 ? 0 : value % below;
    }

    bool flag() { return (byte() & 1) != 0; }

    QByteArray bytes(std::size_t count) {
        count = count < left_ ? count : left_;
        QByteArray out(reinterpret_cast<const char*>(data_), qsizetype(count));
        data_ += count;
        left_ -= count;
        return out;
    }

    // A short text: UTF-8 when it decodes, else the raw bytes taken as UTF-16
    // code units, so lone surrogates and every other code point turn up.
    QString text(std::size_t maxBytes = 48) {
        const QByteArray raw = bytes(number(std::uint32_t(maxBytes) + 1));
        if (flag()) {
            return QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
        }
        return QString::fromUtf8(raw);
    }

    QStringList texts(std::uint32_t maxCount, std::size_t maxBytes = 48) {
        QStringList out;
        for (std::uint32_t n = number(maxCount + 1); n > 0; --n) {
            out.append(text(maxBytes));
        }
        return out;
    }

    // A UTC date in whole seconds between 2001 and 2065, the form dates
    // are stored in.
    QDateTime date() {
        const qint64 seconds = 978307200 + qint64(number(65536)) * 32768 + number(32768);
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }

    QByteArray rest() { return bytes(left_); }

private:
    const std::uint8_t* data_;
    std::size_t left_;
};
