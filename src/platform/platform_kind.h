#pragma once

#include <optional>

namespace quenlo::platform {

// The operating system families the code has branches for.
enum class PlatformKind { Windows, Fuchsia, MacOS, Linux, IOS, Android };

// The running platform: the first of Windows, Fuchsia, macOS, Linux, iOS that the build targets,
// else Android. Tests may override it (ScopedPlatformKind) to walk the branches a Linux build does
// not take. Any thread.
PlatformKind currentPlatformKind();

// Windows, Linux and macOS.
bool isDesktopPlatform(PlatformKind kind);
inline bool isDesktopPlatform() {
    return isDesktopPlatform(currentPlatformKind());
}

// For tests: makes currentPlatformKind() answer `kind` while alive.
class ScopedPlatformKind {
public:
    explicit ScopedPlatformKind(PlatformKind kind);
    ~ScopedPlatformKind();
    ScopedPlatformKind(const ScopedPlatformKind&) = delete;
    ScopedPlatformKind& operator=(const ScopedPlatformKind&) = delete;

private:
    std::optional<PlatformKind> m_previous;
};

}  // namespace quenlo::platform
