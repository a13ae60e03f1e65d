#include "base/app_log.h"

#include <gtest/gtest.h>

namespace quenlo::base {
namespace {

TEST(AppLog, WritesOnlyAtOrAboveTheMinimum) {
    struct Case {
        LogLevel minimum;
        int expectedLines;
    };
    const Case kCases[] = {{LogLevel::None, 0}, {LogLevel::Error, 1}, {LogLevel::Debug, 2}};
    for (const auto& c : kCases) {
        LogCapture capture(c.minimum);
        logError("boom");
        logDebug(QStringLiteral("note"));
        EXPECT_EQ(capture.lines().size(), c.expectedLines) << int(c.minimum);
    }
}

TEST(AppLog, MinimumIsNoneUnlessSetAndCaptureRestoresIt) {
    EXPECT_EQ(minimumLogLevel(), LogLevel::None);
    {
        LogCapture capture(LogLevel::Debug);
        EXPECT_EQ(minimumLogLevel(), LogLevel::Debug);
        logError(std::runtime_error("bad thing"));
        EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("[E]  bad thing")});
    }
    EXPECT_EQ(minimumLogLevel(), LogLevel::None);
}

}  // namespace
}  // namespace quenlo::base
