/*
 * Answers which platform the code should act as: the one chosen at compile time, unless a
 * process-wide atomic holds an override. ScopedPlatformKind sets that override and puts the
 * earlier one back, so nested scopes must end in reverse order.
 */
#include "platform/platform_kind.h"

#include <atomic>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace quenlo::platform {

namespace {
// -1: no override.
std::atomic<int> g_override{-1};

constexpr PlatformKind builtKind() {
#if defined(_WIN32)
    return PlatformKind::Windows;
#elif defined(__Fuchsia__)
    return PlatformKind::Fuchsia;
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
    return PlatformKind::IOS;
#else
    return PlatformKind::MacOS;
#endif
#elif defined(__ANDROID__)
    // Tested before __linux__, because Android compilers define both.
    return PlatformKind::Android;
#elif defined(__linux__)
    return PlatformKind::Linux;
#else
    return PlatformKind::Android;
#endif
}
}  // namespace

PlatformKind currentPlatformKind() {
    const int o = g_override.load(std::memory_order_relaxed);
    // Zero is a real override, Windows, so only negative values mean none.
    return o < 0 ? builtKind() : PlatformKind(o);
}

bool isDesktopPlatform(PlatformKind kind) {
    return kind == PlatformKind::Windows || kind == PlatformKind::Linux ||
           kind == PlatformKind::MacOS;
}

ScopedPlatformKind::ScopedPlatformKind(PlatformKind kind) {
    const int prev = g_override.exchange(int(kind));
    if (prev >= 0) m_previous = PlatformKind(prev);
}

ScopedPlatformKind::~ScopedPlatformKind() {
    g_override.store(m_previous ? int(*m_previous) : -1);
}

}  // namespace quenlo::platform
