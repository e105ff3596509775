// Freed memory that the allocator holds for a thread that has ended goes back
// to the system on a release.
#include "platform/HeapTrim.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

TEST(HeapTrim, FreedBuffersOfAnEndedThreadLeaveTheResidentSet) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only glibc's allocator keeps per-thread arenas";
#endif
    constexpr long mebibyte = 1024;
    const long before = residentKiB();
    ASSERT_GT(before, 0);
    // As a session's worker does: many audio-sized buffers, each beside a
    // small record that outlives it, so that the freed buffers are holes the
    // allocator cannot give back on its own.
    std::vector<void*> records;
    std::thread([&records] {
        std::vector<char*> buffers;
        for (int i = 0; i < 1600; ++i) {
            auto* buffer = static_cast<char*>(std::malloc(64 * 1024));
            for (int at = 0; at < 64 * 1024; at += 4096) {
                buffer[at] = char(i);
            }
            buffers.push_back(buffer);
            records.push_back(std::malloc(64));
        }
        for (char* buffer : buffers) {
            std::free(buffer);
        }
    }).join();
    const long held = residentKiB();
    ASSERT_GT(held - before, 60 * mebibyte) << "the allocator gave the buffers back by itself";

    const int releases = HeapTrim::releases();
    HeapTrim::releaseFreeMemory();
    EXPECT_EQ(HeapTrim::releases(), releases + 1);
    EXPECT_LT(residentKiB() - before, 20 * mebibyte);
    for (void* record : records) {
        std::free(record);
    }
}

} // namespace
