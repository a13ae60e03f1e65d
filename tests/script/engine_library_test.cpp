/*
 * Checks engineLibraryPath against a table of platform and test-run pairs. In a test run all four
 * platforms listed get a path under test/build, while otherwise Windows and Android get a bare
 * file name and Linux and macOS get nullopt.
 */
#include "script/engine_library.h"

#include "script/jsengine/js_engine.h"

#include <gtest/gtest.h>

namespace quenlo::script {
namespace {

using platform::PlatformKind;

TEST(EngineLibraryPath, FollowsPlatformAndTestRun) {
    struct Case {
        PlatformKind platform;
        bool uiTest;
        std::optional<QString> path;
    };
    const Case cases[] = {
        {PlatformKind::Windows, true, QStringLiteral("test/build/Debug/jsenginetest.dll")},
        {PlatformKind::MacOS, true, QStringLiteral("test/build/libjsenginetest.dylib")},
        {PlatformKind::Linux, true, QStringLiteral("test/build/libjsenginetest.so")},
        {PlatformKind::Android, true, QStringLiteral("test/build/libjsenginetest.so")},
        {PlatformKind::Windows, false, QStringLiteral("js_engine_plugin.dll")},
        {PlatformKind::Android, false, QStringLiteral("libjs.so")},
        {PlatformKind::Linux, false, std::nullopt},
        {PlatformKind::MacOS, false, std::nullopt},
    };
    // Each platform has two rows and only its number is printed, so the compared paths tell which
    // row failed.
    for (const auto& c : cases)
        EXPECT_EQ(engineLibraryPath(c.platform, c.uiTest), c.path) << int(c.platform);
}

}  // namespace
}  // namespace quenlo::script
