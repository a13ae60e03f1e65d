// Prints the app's resident memory after use: ten repeats of the video road (the figure after
// each, the app idle on the detail page), then every other end-to-end road once but the
// audio-book road, then a new start idle on its main page for two seconds. The goal: at most
// 200 MB after use, and no growth from repeat to repeat. Figures only; the roads' own checks
// still stop the run on a fault.
#include "e2e/roads.h"

#include "app/shell/startup_report.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quenlo::e2e {
namespace {

double residentMb() {
    return double(app::StartupReport::residentKb()) / 1024.0;
}

TEST(RoadMemory, AfterUse) {
    RoadScreens screens(QStringLiteral("memory"));
    std::printf("resident memory, MB (goal <= 200 after use, no growth over the repeats)\n");
    for (int repeat = 1; repeat <= 10; ++repeat) {
        ASSERT_NO_FATAL_FAILURE(videoRoad(screens, [repeat](AppSession&) {
            settle(1000);
            std::printf("  video road, repeat %2d, idle on the detail page: %7.1f\n", repeat,
                        residentMb());
            std::fflush(stdout);
        }));
    }
    ASSERT_NO_FATAL_FAILURE(settingsRoad(screens));
    ASSERT_NO_FATAL_FAILURE(badInputRoad(screens));
    ASSERT_NO_FATAL_FAILURE(searchRoad(screens));
    ASSERT_NO_FATAL_FAILURE(driveRoad(screens));
    ASSERT_NO_FATAL_FAILURE(novelRoad(screens));
    ASSERT_NO_FATAL_FAILURE(comicRoad(screens));
    std::printf(
        "  after the settings, bad-input, search, drive, novel and comic roads as well: %7.1f\n",
        residentMb());
    AppSession app(screens);
    ASSERT_NE(app.waitForMainPage(), nullptr);
    settle(2000);
    std::printf("  a new start after all of it, idle on the main page: %7.1f\n", residentMb());
}

}  // namespace
}  // namespace quenlo::e2e
