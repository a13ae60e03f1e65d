#include "pages/player/video_picture.h"

#include "player_test_support.h"
#include "real_engine_suite.h"

#include "player/media.h"
#include "support/fake_screen_saver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace quenlo::pages::player {
namespace {

using quenlo::player::PlayerFacade;
namespace ptest = quenlo::player::test;
using namespace std::chrono_literals;

// A player page's picture over a real engine, holding the desktop's screen saver off through
// the app's wake lock while it plays; the test program runs under dbus-run-session, where a fake
// is the only screen saver.
class PictureWakeLockBusTest : public test::RealEngineSuite {
protected:
    void SetUp() override {
        if (!std::getenv("QUENLO_EXPECT_SESSION_BUS"))
            GTEST_SKIP() << "runs on a bus of its own, under dbus-run-session";
        RealEngineSuite::SetUp();
        ASSERT_TRUE(saver.registered());
        facade = nullOutputVideoPlayer();
    }
    void TearDown() override {
        if (facade) ptest::run(facade->dispose());
    }

    void openAndPlay(const QString& clip) {
        ptest::run(facade->open(quenlo::player::initMedia(clip)));
        ptest::run(facade->play());
    }
    bool held() {
        return ptest::waitUntil([&] { return saver.inhibitions() == 1 && lock.inhibited(); });
    }
    bool givenBack() {
        return ptest::waitUntil([&] { return saver.inhibitions() == 0 && !lock.inhibited(); });
    }

    quenlo::test::FakeScreenSaver saver;
    platform::ScreenWakeLock lock;
    PlayerPageHolder holder{PlayerPageKind::Pan};
    std::shared_ptr<PlayerFacade> facade;
};

TEST_F(PictureWakeLockBusTest, TheScreenStaysOnOnlyWhileTheVideoPlays) {
    auto picture = std::make_unique<VideoPicture>(facade, holder, nullptr, &lock);
    EXPECT_EQ(saver.inhibitions(), 0u) << "held before anything plays";

    openAndPlay(ptest::testMedia().halves);
    ASSERT_TRUE(held()) << "playing";
    ptest::run(facade->pause());
    ASSERT_TRUE(givenBack()) << "paused";
    ptest::run(facade->play());
    ASSERT_TRUE(held()) << "playing again";
    ptest::run(facade->stop());
    ASSERT_TRUE(givenBack()) << "stopped";

    // The 3 s clip plays to its end.
    openAndPlay(ptest::testMedia().clip);
    ASSERT_TRUE(held()) << "the next file plays";
    ASSERT_TRUE(ptest::waitUntil([&] { return facade->state().completed; }, 10s));
    ASSERT_TRUE(givenBack()) << "ended";

    // The page goes (and its picture with it) while a file plays.
    openAndPlay(ptest::testMedia().halves);
    ASSERT_TRUE(held());
    picture.reset();
    ASSERT_TRUE(givenBack()) << "the page went";
    EXPECT_EQ(saver.calls().filter("Inhibit quenlo").size(), 4);
    EXPECT_EQ(saver.calls().filter("UnInhibit").size(), 4);
}

}  // namespace
}  // namespace quenlo::pages::player
