/*
 * Gives each test a fresh output manager and player facade, with sound sent to the null output,
 * and disposes the player afterwards unless the test did so. A test attaches `host` itself, then
 * opens a clip.
 */
#pragma once

#include "player/native_libraries.h"
#include "player/player.h"
#include "player/player_facade.h"
#include "player/video_controller.h"
#include "player/video_output.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

namespace quenlo::player::test {

// A video player over a real engine (null audio) beside the in-process output manager.
class VideoPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initPlayerNativeOnce();
        testMedia();
    }

    void SetUp() override {
        manager = std::make_shared<VideoOutputManager>(libmpvPath());
        facade = std::make_unique<PlayerFacade>(videoPlayerConfig(Texts()));
        run(facade->setOption("ao", "null"));
    }

    void TearDown() override {
        if (!native().isDisposed()) run(facade->dispose());
    }

    // The cast holds because SetUp builds the facade with the native player.
    Player& native() { return static_cast<Player&>(*facade->platformPlayer()); }
    std::shared_ptr<VideoOutput> output() { return manager->outputFor(runFor(facade->handle())); }

    void openAndPlay(const QString& location) {
        run(facade->open(initMedia(location)));
        run(facade->play());
    }

    // Members are destroyed in reverse order: the host first, then the facade, and the manager
    // last.
    std::shared_ptr<VideoOutputManager> manager;
    std::unique_ptr<PlayerFacade> facade;
    VideoControllerHost host;
};

}  // namespace quenlo::player::test
