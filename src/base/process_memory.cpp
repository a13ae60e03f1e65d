#include "base/process_memory.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenlo::base {

#if defined(__GLIBC__)
namespace {

// One hand-back at a time: requests made while one waits or runs are served by it.
std::atomic<bool> g_returnPending{false};

// How long a hand-back waits after it was asked for: the trim holds each arena's lock while it
// walks it, and a page that has just gone is followed by the one it uncovers or a new one being
// laid out and drawn, whose allocations would wait for it.
constexpr int kQuietMs = 1000;

void trimOnPool() {
    QThreadPool::globalInstance()->start([] {
        g_returnPending = false;
        malloc_trim(0);
    });
}

}  // namespace
#endif

void limitAllocatorArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    if (g_returnPending.exchange(true)) return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(kQuietMs, app, &trimOnPool);
    else
        trimOnPool();
#endif
}

}  // namespace quenlo::base
