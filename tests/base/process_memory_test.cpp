#include "base/process_memory.h"

#include "support/event_wait.h"

#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenlo::base {
namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

// How many arenas the allocator has made, from its own report (one <heap> element each).
int allocatorArenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) return -1;
    malloc_info(0, out);
    std::fclose(out);
    const int count = QByteArray(text, qsizetype(size)).count("<heap nr=");
    std::free(text);
    return count;
}

// The resident size of this process in bytes.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

// The test main caps the arenas as the program's main does. Threads that all allocate at the
// same time would each get an arena of their own without the cap.
TEST(ProcessMemory, ThreadsThatAllocateAtOnceShareTheCappedArenas) {
    constexpr int kThreads = 12;
    std::barrier allAllocated(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            std::vector<void*> blocks;
            for (int j = 0; j < 64; ++j) blocks.push_back(std::malloc(1024));
            allAllocated.arrive_and_wait();  // every thread holds its blocks at once
            for (void* block : blocks) std::free(block);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(allocatorArenas(), kAllocatorArenas);
}

// Freed memory below a block still in use stays resident until the hand-back trims it.
TEST(ProcessMemory, TheHandBackReturnsFreedPagesToTheSystem) {
    constexpr int kBlocks = 16 * 1024;  // 64 MiB of 4 KiB blocks, below the mmap threshold
    constexpr qint64 kFreed = qint64(kBlocks) * 4096;
    std::vector<char*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        auto* block = static_cast<char*>(std::malloc(4096));
        for (int at = 0; at < 4096; at += 512) block[at] = char(i);  // make its pages resident
        blocks.push_back(block);
    }
    void* top = std::malloc(4096);  // keeps the freed blocks off the top of the heap
    for (char* block : blocks) std::free(block);
    const qint64 before = residentBytes();
    returnFreedMemory();
    // The hand-back runs a second later on a pool thread.
    EXPECT_TRUE(quenlo::test::spinUntil([&] { return residentBytes() < before - kFreed / 2; },
                                        std::chrono::seconds(5)))
        << "resident before " << before << ", now " << residentBytes();
    QThreadPool::globalInstance()->waitForDone(5000);
    std::free(top);
}

#else
TEST(ProcessMemory, NeedsGlibcsOwnAllocator) {
    GTEST_SKIP() << "the allocator is not glibc's (or a sanitizer replaces it)";
}
#endif

}  // namespace
}  // namespace quenlo::base
