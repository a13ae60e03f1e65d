/*
 * Checks that currentPlatformKind() and isDesktopPlatform() follow the innermost
 * ScopedPlatformKind override and that the kind falls back one level at a time as overrides go out
 * of scope.
 */
#include "platform/platform_kind.h"

#include <gtest/gtest.h>

namespace quenlo::platform {
namespace {

TEST(PlatformKind, LinuxBuildAnswersLinuxUnlessOverridden) {
    EXPECT_EQ(currentPlatformKind(), PlatformKind::Linux);
    {
        ScopedPlatformKind android(PlatformKind::Android);
        EXPECT_EQ(currentPlatformKind(), PlatformKind::Android);
        EXPECT_FALSE(isDesktopPlatform());
        {
            // The inner override hides the outer one without replacing it.
            ScopedPlatformKind windows(PlatformKind::Windows);
            EXPECT_TRUE(isDesktopPlatform());
        }
        EXPECT_EQ(currentPlatformKind(), PlatformKind::Android);
    }
    EXPECT_EQ(currentPlatformKind(), PlatformKind::Linux);
}

}  // namespace
}  // namespace quenlo::platform
