#include "base/process_memory.h"

#include <QThreadPool>

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenlo::base {

namespace {

// One hand-back at a time: requests made while one waits or runs are served by it.
std::atomic<bool> g_returnPending{false};

}  // namespace

void limitAllocatorArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    if (g_returnPending.exchange(true)) return;
    QThreadPool::globalInstance()->start([] {
        g_returnPending = false;
        malloc_trim(0);
    });
#endif
}

}  // namespace quenlo::base
