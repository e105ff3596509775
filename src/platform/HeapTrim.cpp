#include "platform/HeapTrim.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace HeapTrim {

namespace {

std::atomic<int> releasesRun = 0;

} // namespace

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    ++releasesRun;
}

int releases() {
    return releasesRun.load();
}

} // namespace HeapTrim
