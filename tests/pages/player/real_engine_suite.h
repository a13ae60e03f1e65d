#pragma once

#include "player_test_support.h"

#include "base/app_log.h"
#include "player/native_libraries.h"
#include "player/player_facade.h"

#include <gtest/gtest.h>

#include <memory>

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

    // A video page's player with null sound and picture outputs.
    static std::shared_ptr<quenlo::player::PlayerFacade> nullOutputVideoPlayer() {
        auto facade = std::make_shared<quenlo::player::PlayerFacade>(
            quenlo::player::videoPlayerConfig(quenlo::player::test::Texts()));
        quenlo::player::test::run(facade->setOption("ao", "null"));
        quenlo::player::test::run(facade->setOption("vo", "null"));
        return facade;
    }
};

}  // namespace quenlo::pages::player::test
