/*
 * Checks which log lines come out at each level, in two ways. The first tests hold a LogCapture,
 * which sets the minimum level and collects lines while it lives. The parameterised test looks at
 * the real stderr text under different QT_LOGGING_RULES; as Qt reads that variable when its
 * logging starts up, each case runs in a child process that compares its own output and reports
 * through its exit code.
 */
#include "base/app_log.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>

namespace quenlo::base {
namespace {

TEST(AppLog, WritesOnlyAtOrAboveTheMinimum) {
    struct Case {
        LogLevel minimum;
        int expectedLines;
    };
    // The levels are cumulative: with Warning as the minimum, the error and the warning pass and
    // the other two are dropped, giving 2.
    const Case kCases[] = {{LogLevel::None, 0},
                           {LogLevel::Error, 1},
                           {LogLevel::Warning, 2},
                           {LogLevel::Info, 3},
                           {LogLevel::Debug, 4}};
    for (const auto& c : kCases) {
        LogCapture capture(c.minimum);
        logError("boom");
        logWarning(QStringLiteral("odd"));
        logInfo(QStringLiteral("up"));
        logDebug(QStringLiteral("note"));
        EXPECT_EQ(capture.lines().size(), c.expectedLines) << int(c.minimum);
    }
}

TEST(AppLog, CaptureKeepsTheCategoryAndRestoresTheMinimum) {
    const LogLevel before = minimumLogLevel();
    {
        LogCapture capture(LogLevel::Debug);
        EXPECT_EQ(minimumLogLevel(), LogLevel::Debug);
        logError(std::runtime_error("bad thing"));
        logEngineMessage(LogLevel::Error, QStringLiteral("ao: no device"));
        logEngineMessage(LogLevel::Info, QStringLiteral("vd: probing"));  // below the engine's
        // The engine's error was captured too but is absent here: lines() holds the app's lines,
        // and the engine's are fetched by category through messages().
        EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("[E]  bad thing")});
        EXPECT_EQ(capture.messages(LogLevel::Error, kEngineLogCategory),
                  QStringList{QStringLiteral("ao: no device")});
        EXPECT_TRUE(capture.messages(LogLevel::Info, kEngineLogCategory).isEmpty());
    }
    EXPECT_EQ(minimumLogLevel(), before);
}

// What a fresh process writes to stderr for one line of each level, app and engine, under the
// given logging rules (none: unset), in a child process of its own (the "threadsafe" style runs
// this test alone in a new process, which reads QT_LOGGING_RULES afresh).
struct RulesCase {
    const char* rules;
    const char* expected;
};

// Points the stderr descriptor at a temporary file, logs one line per level for app and engine,
// then restores the descriptor and returns what the file received. If the file cannot be opened,
// the returned message matches no expected text, so the case fails.
std::string linesWrittenByAFreshProcess() {
    QTemporaryFile file;
    if (!file.open()) return "no temporary file";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    logDebug(QStringLiteral("d"));
    logInfo(QStringLiteral("i"));
    logWarning(QStringLiteral("w"));
    logError(QStringLiteral("e"));
    logEngineMessage(LogLevel::Debug, QStringLiteral("ed"));
    logEngineMessage(LogLevel::Info, QStringLiteral("ei"));
    logEngineMessage(LogLevel::Warning, QStringLiteral("ew"));
    logEngineMessage(LogLevel::Error, QStringLiteral("ee"));
    // Text still buffered in stderr must reach the file before the descriptor is switched back, or
    // it would be missing from the result.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Writing through the duplicated descriptor moved the offset it shares with the file's handle,
    // so reading has to go back to the start.
    file.seek(0);
    return file.readAll().toStdString();
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The rules may be
// null, which must not be streamed as a C string.
void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << (c.rules ? c.rules : "unset");
}

class AppLogRules : public ::testing::TestWithParam<RulesCase> {};

TEST_P(AppLogRules, LevelsFollowTheLoggingRules) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GetParam().rules)
        setenv("QT_LOGGING_RULES", GetParam().rules, 1);
    else
        unsetenv("QT_LOGGING_RULES");
    const std::string expected = GetParam().expected;
    // The child's stderr is restored by the time it prints its verdict, so the "same" pattern can
    // match it; on a mismatch the text it got shows up in the failure.
    EXPECT_EXIT(
        {
            const std::string got = linesWrittenByAFreshProcess();
            std::fprintf(stderr, "%s", got == expected ? "same\n" : ("got:\n" + got).c_str());
            std::fflush(stderr);
            std::_Exit(got == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "same");
    unsetenv("QT_LOGGING_RULES");
}

std::string rulesCaseName(const testing::TestParamInfo<RulesCase>& info) {
    // Picked by position, so the names must keep the order and number of the RulesCase values
    // below.
    static const char* const kNames[] = {"Default", "AllAskedFor", "FewerAskedFor", "Off"};
    return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AppLogRules,
    testing::Values(
        // By default: the app's info, warnings and errors; the engine's warnings and errors.
        RulesCase{nullptr,
                  "[I] quenlo: i\n[W] quenlo: w\n[E] quenlo: e\n[W] quenlo.mpv: ew\n"
                  "[E] quenlo.mpv: ee\n"},
        RulesCase{"quenlo.debug=true;quenlo.mpv=true",
                  "[D] quenlo: d\n[I] quenlo: i\n[W] quenlo: w\n[E] quenlo: e\n"
                  "[D] quenlo.mpv: ed\n[I] quenlo.mpv: ei\n[W] quenlo.mpv: ew\n"
                  "[E] quenlo.mpv: ee\n"},
        RulesCase{"quenlo.info=false;quenlo.mpv.warning=false",
                  "[W] quenlo: w\n[E] quenlo: e\n[E] quenlo.mpv: ee\n"},
        RulesCase{"quenlo*=false", ""}),
    rulesCaseName);

}  // namespace
}  // namespace quenlo::base
