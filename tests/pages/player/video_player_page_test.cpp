#include "pages/player/video_player_page.h"

#include "player_test_support.h"
#include "real_engine_suite.h"

#include "app/event_channel.h"
#include "app/settings_store.h"
#include "base/app_log.h"
#include "platform/clock.h"
#include "platform/desktop/desktop_window_control.h"
#include "platform/platform_kind.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/video_output.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/navigator.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace quenlo::pages::player {
namespace {

using app::AppEvent;
using app::AppEventName;
using base::ValueMap;
using quenlo::player::PlayerFacade;
using namespace std::chrono_literals;
namespace ptest = quenlo::player::test;

TEST(SubtitleText, LinesAreTrimmedAndEmptyOnesDropped) {
    struct Case {
        QStringList lines;
        const char* shown;
    };
    const Case cases[] = {
        {{"  word  ", ""}, "word"},
        {{"", ""}, ""},
        {{"first", " second "}, "first\nsecond"},
        {{"\t", "second"}, "second"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subtitleText(c.lines), c.shown) << c.lines.join('|').toStdString();
}

TEST(SubtitleText, ScaleFollowsTheViewArea) {
    EXPECT_DOUBLE_EQ(subtitleScale({960, 540}), 0.5);
    EXPECT_DOUBLE_EQ(subtitleScale({1920, 1080}), 1.0);
    EXPECT_DOUBLE_EQ(subtitleScale({3840, 2160}), 1.0);
    EXPECT_DOUBLE_EQ(subtitleScale({0, 540}), 0.0);
}

TEST(ProgressValues, ValueAndBufferStayInsideTheRange) {
    struct Case {
        const char* label;
        std::int64_t position, buffer, duration;
        ProgressValues shown;
    };
    const Case cases[] = {
        {"inside", 3000, 5000, 10000, {10000, 3000, 5000}},
        {"no duration", 3000, 5000, 0, {1, 0, 0}},
        {"negative buffer", 3000, -2000, 10000, {10000, 3000, 0}},
        {"negative position", -5, 100, 10000, {10000, 0, 100}},
        {"past the end", 12000, 15000, 10000, {10000, 10000, 10000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressValues(c.position, c.buffer, c.duration), c.shown) << c.label;
}

TEST(ControlUnit, ShorterSideWithinLimits) {
    EXPECT_EQ(controlUnit({800, 200}, false), 18);
    EXPECT_EQ(controlUnit({1000, 600}, false), 24);
    EXPECT_EQ(controlUnit({1280, 720}, true), 24);
    EXPECT_EQ(controlUnit({640, 600}, true), 20);
}

TEST(ScreenWakeLock, CountsHoldsOnce) {
    platform::ScreenWakeLock lock;
    {
        platform::WakeLockHold a(&lock), b(&lock);
        a.set(true);
        a.set(true);
        b.set(true);
        EXPECT_EQ(lock.count(), 2);
        a.set(false);
        EXPECT_EQ(lock.count(), 1);
        EXPECT_TRUE(lock.enabled());
        b.set(false);
        b.set(false);
        EXPECT_EQ(lock.count(), 0);
        EXPECT_FALSE(lock.enabled());
        b.set(true);
    }
    // A hold that goes while held leaves nothing behind.
    EXPECT_EQ(lock.count(), 0);
    EXPECT_FALSE(lock.enabled());
}

// The events the page posted to its opener.
class Opener {
public:
    Opener()
        : m_subscription(channel.subscribe([this](const AppEvent& e) { posted << e.name(); })) {}
    app::EventChannel channel{app::EventChannel::Delivery::Synchronous};
    QStringList posted;

private:
    app::EventSubscription m_subscription;
};

// A video-site page over the real engine (null audio, software picture) in a navigator, on the
// test clock.
class PlayerPageTest : public test::RealEngineSuite {
protected:
    void SetUp() override {
        RealEngineSuite::SetUp();
        auto config = quenlo::player::videoPlayerConfig(ptest::Texts());
        // The page draws the subtitle lines itself.
        config.subtitleRendering = false;
        facade = std::make_shared<PlayerFacade>(config);
        ptest::run(facade->setOption("ao", "null"));
        outputs =
            std::make_shared<quenlo::player::VideoOutputManager>(quenlo::player::libmpvPath());
        outputs->setPath(quenlo::player::VideoOutputPath::Software);
        window.resize(640, 360);
        windowControl.initialise(&window);
        navigator = new toolkit::Navigator(
            [](const toolkit::RouteSettings&) { return new QWidget; }, &window);
        navigator->resize(window.size());
        navigator->pushNamed("/home");
        window.show();
    }
    void TearDown() override {
        delete navigator;
        ptest::run(facade->dispose());
    }

    VideoPlayerInputs inputs() {
        VideoPlayerInputs in;
        in.holder = &holder;
        in.player = facade;
        in.openerChannel = [this] { return &opener.channel; };
        in.frames = &frames;
        in.videoOutputs = outputs;
        in.wakeLock = &wakeLock;
        return in;
    }
    VideoPlayerPage* openPage() {
        auto* page = new VideoPlayerPage(inputs(), &windowControl);
        navigator->pushPage(page, "/video_player");
        return page;
    }
    void play(const QString& clip, ValueMap extra = {}) {
        opener.channel.post(AppEvent(
            AppEventName::VodStartPlay, ValueMap{{"SRC", clip}}, ValueMap{}, std::move(extra),
            std::any(QStringLiteral("第1集")), 0, 0, 0, std::any(QStringLiteral("星际旅程"))));
    }
    // Moves the test clock in frames of `step` ms.
    void advance(qint64 ms, qint64 step = 100) {
        for (qint64 done = 0; done < ms; done += step) {
            clock.advance(step);
            frames.advanceFrame();
        }
        QCoreApplication::processEvents();
    }
    template <class T>
    T* child(QWidget* page, const char* name) {
        T* found = page->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool playsOn(VideoPlayerPage& page) {
        return ptest::waitUntil([&] {
            return page.session().playing.value() && page.session().positionMs.value() > 300;
        });
    }

    platform::ManualClock clock;
    toolkit::FrameScheduler frames{clock, /*automatic=*/false};
    platform::ScreenWakeLock wakeLock;
    PlayerPageHolder holder{PlayerPageKind::Vod};
    Opener opener;
    std::shared_ptr<PlayerFacade> facade;
    std::shared_ptr<quenlo::player::VideoOutputManager> outputs;
    QWidget window;
    platform::DesktopWindowControl windowControl;
    toolkit::Navigator* navigator = nullptr;
};

TEST_F(PlayerPageTest, PictureSubtitlesAndWakeLockFollowThePlayer) {
    const QString subtitles = ptest::testMedia().folder + "/page_lines.srt";
    QFile srt(subtitles);
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,000 --> 00:00:09,000\n  hello  \n\n");
    srt.close();
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves, ValueMap{{"subt", subtitles}});
    ASSERT_TRUE(playsOn(*page));
    EXPECT_TRUE(wakeLock.enabled());
    EXPECT_EQ(wakeLock.count(), 1);
    ASSERT_TRUE(ptest::waitUntil([&] {
        return page->picture()->view() && page->picture()->view()->pictureReady() &&
               page->picture()->view()->output()->framesRendered() > 2;
    })) << "no picture";
    // 320x240 in 640x360, contained: a black band at the left, the picture in the middle.
    EXPECT_EQ(page->picture()->view()->pictureRect(), QRectF(80, 0, 480, 360));
    EXPECT_TRUE(page->picture()->view()->grabPicture().pixel(20, 180) == qRgb(0, 0, 0));
    ASSERT_NE(page->picture()->subtitles(), nullptr);
    EXPECT_TRUE(ptest::waitUntil([&] { return page->picture()->subtitles()->text() == "hello"; }))
        << "subtitle text: " << page->picture()->subtitles()->text().toStdString();
    EXPECT_FALSE(page->picture()->subtitles()->textBox().isEmpty());

    // The holder's fit reaches the view.
    holder.fit.setValue(VideoFit::Fill);
    EXPECT_EQ(page->picture()->view()->fit(), VideoFit::Fill);

    ptest::run(facade->pause());
    ASSERT_TRUE(ptest::waitUntil([&] { return !wakeLock.enabled(); }));
    EXPECT_EQ(wakeLock.count(), 0);
}

TEST_F(PlayerPageTest, ControlsShowPreviousAndNextAndHideWhilePlaying) {
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    auto* previous = child<QToolButton>(page, "previous");
    auto* next = child<QToolButton>(page, "next");
    ASSERT_TRUE(previous && next);

    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(320, 180));
    ASSERT_TRUE(page->controls()->isVisible());
    EXPECT_FALSE(previous->isVisible());
    EXPECT_FALSE(next->isVisible());
    holder.hasNext.setValue(true);
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(previous->isVisible());
    holder.hasPrevious.setValue(true);
    EXPECT_TRUE(previous->isVisible());

    opener.posted.clear();
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(opener.posted, (QStringList{"vod_play_next", "vod_play_prev"}));

    // 3000 ms after the last interaction the controls hide while playing.
    advance(2900);
    EXPECT_TRUE(page->controls()->isVisible());
    advance(200);
    EXPECT_FALSE(page->controls()->isVisible());

    // Paused, they stay.
    ptest::run(facade->pause());
    ASSERT_TRUE(ptest::waitUntil([&] { return !page->session().playing.value(); }));
    page->session().keepControlsShown();
    advance(5000);
    EXPECT_TRUE(page->controls()->isVisible());

    // The speed button cycles and shows the speed.
    auto* speed = child<QToolButton>(page, "speed");
    QTest::mouseClick(speed, Qt::LeftButton);
    EXPECT_EQ(speed->text(), "1.25");
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().rate == 1.25; }));
}

TEST_F(PlayerPageTest, FullScreenCopyOpensOverTheSamePlayerAndFollowsTheWindow) {
    platform::ScopedPlatformKind linux(platform::PlatformKind::Linux);
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));

    QTest::mouseClick(child<QToolButton>(page, "fullScreen"), Qt::LeftButton);
    ASSERT_EQ(navigator->routes().size(), 3u);
    VideoPlayerPage* copy = page->fullScreenCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->inputs().fullScreenCopy);
    EXPECT_EQ(copy->inputs().player, facade);
    EXPECT_TRUE(page->fullScreenOpen());
    EXPECT_TRUE(windowControl.isFullScreen());
    // The copy does not start playback again, but follows the same player.
    EXPECT_TRUE(ptest::waitUntil([&] { return copy->session().positionMs.value() > 0; }));
    EXPECT_FALSE(copy->session().clockText.value().isEmpty());

    // Escape on the copy closes it and leaves the window's full screen.
    QTest::keyClick(copy, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->routes().size(), 2u);
    EXPECT_FALSE(page->fullScreenOpen());
    EXPECT_FALSE(windowControl.isFullScreen());

    // The in-window button opens the copy without touching the window; F then leaves it so too.
    QTest::mouseClick(child<QToolButton>(page, "fullScreenInWindow"), Qt::LeftButton);
    ASSERT_TRUE(page->fullScreenCopy());
    EXPECT_FALSE(windowControl.isFullScreen());
    QTest::keyClick(page->fullScreenCopy(), Qt::Key_F);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->routes().size(), 2u);
    EXPECT_FALSE(windowControl.isFullScreen());
}

}  // namespace
}  // namespace quenlo::pages::player
