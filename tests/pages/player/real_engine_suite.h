#pragma once

#include "player_test_support.h"

#include "base/app_log.h"
#include "player/native_libraries.h"

#include <gtest/gtest.h>

namespace quenlo::pages::player::test {

// Tests over the real engine: the native library loaded once and the clips made before the first
// test; the engine logs only errors.
class RealEngineSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        quenlo::player::initPlayerNativeOnce();
        quenlo::player::test::testMedia();
    }
    void SetUp() override { base::setMinimumLogLevel(base::LogLevel::Error); }
};

}  // namespace quenlo::pages::player::test
