/*
 * Checks that a player page pauses its video when its window is minimised and resumes it on
 * restore, unless the user had paused it. Playback is real, so the helpers wait for the engine's
 * state and position to change instead of reading them once.
 */
#include "pages/player/video_player_page.h"

#include "player_test_support.h"
#include "real_engine_suite.h"

#include "app/event_channel.h"
#include "player/player_facade.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <any>
#include <memory>

namespace quenlo::pages::player {
namespace {

using app::AppEvent;
using app::AppEventName;
using base::ValueMap;
using quenlo::player::PlayerFacade;
namespace ptest = quenlo::player::test;
using namespace std::chrono_literals;

// A video-site player page in a shown window over a real engine (null outputs), playing a clip
// its opener sent.
class PageLifecycleTest : public test::RealEngineSuite {
protected:
    void SetUp() override {
        RealEngineSuite::SetUp();
        facade = nullOutputVideoPlayer();
        VideoPlayerInputs in;
        in.holder = &holder;
        in.player = facade;
        in.openerChannel = [this] { return &channel; };
        page = new VideoPlayerPage(std::move(in), nullptr, &window);
        // The page is created before the clip is posted: the channel delivers synchronously, so
        // its listener has to exist by then.
        window.resize(640, 360);
        window.show();
        channel.post(AppEvent(AppEventName::VodStartPlay,
                              ValueMap{{"SRC", ptest::testMedia().halves}}, ValueMap{}, ValueMap{},
                              std::any(QStringLiteral("第1集")), 0, 0, 0,
                              std::any(QStringLiteral("星际旅程"))));
    }
    void TearDown() override {
        // The page goes first, while the player it uses is still open.
        delete page;
        ptest::run(facade->dispose());
    }

    void minimised(bool on) {
        window.setWindowState(on ? Qt::WindowMinimized : Qt::WindowNoState);
        QApplication::processEvents();
    }
    bool plays() {
        // The position has to pass 300 ms as well, so a playing flag without progress is not
        // enough.
        return ptest::waitUntil(
            [&] { return facade->state().playing && page->session().positionMs.value() > 300; });
    }
    bool staysPaused() {
        // Well before the 10 s clip could end by itself.
        if (!ptest::waitUntil([&] { return !facade->state().playing; }, 2s)) return false;
        const auto at = facade->state().position;
        // The condition is never true, so this just lets 300 ms pass. A video paused at 1200 ms
        // must still be below 1300 ms afterwards; one playing on would be near 1500 ms.
        ptest::waitUntil([] { return false; }, 300ms);
        return !facade->state().playing && !facade->state().completed &&
               facade->state().position - at < 100ms;
    }

    app::EventChannel channel{app::EventChannel::Delivery::Synchronous};
    PlayerPageHolder holder{PlayerPageKind::Vod};
    std::shared_ptr<PlayerFacade> facade;
    QWidget window;
    VideoPlayerPage* page = nullptr;
};

TEST_F(PageLifecycleTest, MinimisingTheWindowPausesTheVideoAndRestoringItPlaysOn) {
    ASSERT_TRUE(plays());
    minimised(true);
    EXPECT_TRUE(staysPaused()) << "plays on in a minimised window";
    minimised(false);
    EXPECT_TRUE(plays()) << "not resumed with the window";

    // Paused by the user, the video stays paused across a minimise and restore.
    ptest::run(facade->pause());
    // The pause must have taken effect before the window is minimised, or the page could take the
    // video for a playing one and resume it.
    ASSERT_TRUE(staysPaused());
    minimised(true);
    minimised(false);
    EXPECT_TRUE(staysPaused()) << "a return started a video the user had paused";
}

}  // namespace
}  // namespace quenlo::pages::player
