#pragma once

// The C allocator's hold on memory the program has freed. glibc's malloc keeps freed memory for
// reuse instead of handing it back: in the main arena and in further arenas that it makes, up to
// eight per core, for threads that meet on a busy one, and it gives back only the free space at
// the top of each. A run that starts and ends engines (libmpv's threads, the GL driver's, the
// script workers) spreads short-lived buffers over many arenas and keeps a growing amount of
// freed memory resident. Without glibc both calls do nothing.

namespace quenlo::base {

// How many arenas the process's allocations share from the call on.
inline constexpr int kAllocatorArenas = 2;

// Caps the allocator at kAllocatorArenas arenas. Call once, early in the program.
void limitAllocatorArenas();

// Hands the whole free pages the allocator holds back to the system (they are mapped again when
// next used), a second later and on a pool thread: it takes a few milliseconds, which no caller
// waits for. For after a large release, such as an engine's or a page's end; requests made while
// one is on its way are served by that one. Called on a thread with an event loop.
void returnFreedMemory();

}  // namespace quenlo::base
