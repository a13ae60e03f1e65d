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
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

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
        // The app's route table builds the full-screen copy with the window; so does this one.
        navigator = new toolkit::Navigator(
            [this](const toolkit::RouteSettings& route) -> QWidget* {
                if (route.name == QLatin1String(kFullScreenRoute.data()))
                    return videoPlayerPageBuilder(&windowControl)(nullptr, route.arguments);
                return new QWidget;
            },
            &window);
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
    // A page whose halves clip played past `ms` and was then paused; null when it did not.
    VideoPlayerPage* pausedAfter(std::int64_t ms) {
        VideoPlayerPage* page = openPage();
        play(ptest::testMedia().halves);
        if (!ptest::waitUntil([&] { return page->session().positionMs.value() > ms; }))
            return nullptr;
        ptest::run(facade->pause());
        if (!ptest::waitUntil([&] { return !page->session().playing.value(); })) return nullptr;
        return page;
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
    // The picture keeps the page it was first shown in.
    EXPECT_EQ(page->picture()->context.value(), page);
    EXPECT_EQ(FirstContextRecorder::firstContextOf(page->picture()), page);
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

    // A tap counts at once.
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
    EXPECT_FALSE(page->session().controlsVisible.value());
    // It fades out over 400 ms, then takes no presses.
    EXPECT_TRUE(page->controls()->isVisible());
    advance(500);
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
    // A long press goes back to 1.00.
    QTest::mousePress(speed, Qt::LeftButton);
    advance(500);
    QTest::mouseRelease(speed, Qt::LeftButton);
    EXPECT_EQ(speed->text(), "1.00");
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().rate == 1.0; }));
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

    // Two quick clicks on the picture (a double tap) leave the controls shown and open no copy.
    page->session().hideControls();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(320, 180));
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(320, 180));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->session().controlsVisible.value());
    EXPECT_FALSE(page->fullScreenOpen());
    EXPECT_EQ(navigator->routes().size(), 2u);
    EXPECT_FALSE(windowControl.isFullScreen());
}

// Sends a key event as a held key's auto-repeat sends it.
void sendKey(QWidget* target, QEvent::Type type, int key, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

TEST_F(PlayerPageTest, HeldRightSpeedsUpAndOnlyTheRealReleaseRestoresTheRateWithoutASeek) {
    holder.seekSpeedUp.setValue(true);
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    ASSERT_TRUE(ptest::waitUntil([&] { return !page->session().videoSize.value().isEmpty(); }));
    VideoPlayerSession& s = page->session();

    sendKey(page, QEvent::KeyPress, Qt::Key_Right, false);
    advance(100);
    EXPECT_EQ(s.toast.text.value(), "x4");
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().rate == 4.0; }));
    // The key repeats: release and press pairs marked as auto-repeat keep the hold.
    for (int i = 0; i < 19; ++i) {
        sendKey(page, QEvent::KeyRelease, Qt::Key_Right, true);
        sendKey(page, QEvent::KeyPress, Qt::Key_Right, true);
        advance(100);
    }
    EXPECT_EQ(s.holdDirection.value(), 1);
    EXPECT_EQ(s.toast.text.value(), "x8");
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().rate == 8.0; }));

    const std::int64_t before = s.positionMs.value();
    sendKey(page, QEvent::KeyRelease, Qt::Key_Right, false);
    EXPECT_EQ(s.holdDirection.value(), 0);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().rate == 1.0; }));
    // A hold that only sped up seeks nowhere: playing goes on from where it was.
    ptest::waitUntil([] { return false; }, 300ms);
    EXPECT_GE(s.positionMs.value(), before) << "the release sought back";
}

TEST_F(PlayerPageTest, SeekStepsStartFromThePlayingPosition) {
    VideoPlayerPage* page = pausedAfter(4000);
    ASSERT_NE(page, nullptr);
    VideoPlayerSession& s = page->session();
    const std::int64_t at = s.positionMs.value();

    // Held Left while paused with the speed-up on: 3000 ms per 100 ms from where the player is.
    holder.seekSpeedUp.setValue(true);
    QTest::keyPress(page, Qt::Key_Left);
    advance(100);
    EXPECT_TRUE(s.seekPreviewActive.value());
    EXPECT_EQ(s.seekPreviewMs.value(), at - 3000);
    QTest::keyRelease(page, Qt::Key_Left);
    EXPECT_FALSE(s.seekPreviewActive.value());
    EXPECT_TRUE(ptest::waitUntil([&] {
        return std::abs(s.positionMs.value() - (at - 3000)) < 300;
    })) << "at "
        << s.positionMs.value() << ", wanted " << at - 3000;

    // The 10 s buttons step from the position the player reached, within 0 and the duration.
    page->session().keepControlsShown();
    // A tap steps once the double-click time has passed without a second press.
    QTest::mouseClick(child<QToolButton>(page, "seekBack"), Qt::LeftButton);
    advance(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(s.seekPreviewMs.value(), 0);
    ASSERT_TRUE(ptest::waitUntil([&] { return s.positionMs.value() < 300; }));
    QTest::mouseClick(child<QToolButton>(page, "seekForward"), Qt::LeftButton);
    advance(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(s.seekPreviewMs.value(), std::min<std::int64_t>(10000, s.durationMs.value()));

    // A double click turns the speed-up on or off and does not also seek.
    const bool speedUp = holder.seekSpeedUp.value();
    const std::int64_t before = s.seekPreviewMs.value();
    QTest::mouseDClick(child<QToolButton>(page, "seekForward"), Qt::LeftButton);
    advance(QApplication::doubleClickInterval() + 100);
    EXPECT_NE(holder.seekSpeedUp.value(), speedUp);
    EXPECT_EQ(s.seekPreviewMs.value(), before);
}

TEST_F(PlayerPageTest, ALongPressOnASeekButtonHoldsTheSeekAndItsReleaseIsNoStep) {
    VideoPlayerPage* page = pausedAfter(4000);
    ASSERT_NE(page, nullptr);
    VideoPlayerSession& s = page->session();
    const std::int64_t at = s.positionMs.value();
    holder.seekSpeedUp.setValue(true);
    s.keepControlsShown();
    auto* back = child<QToolButton>(page, "seekBack");

    QTest::mousePress(back, Qt::LeftButton);
    advance(400);
    EXPECT_EQ(s.holdDirection.value(), 0);
    advance(100);
    EXPECT_EQ(s.holdDirection.value(), -1);
    advance(100);
    EXPECT_EQ(s.seekPreviewMs.value(), std::max<std::int64_t>(0, at - 3000));
    QTest::mouseRelease(back, Qt::LeftButton);
    EXPECT_EQ(s.holdDirection.value(), 0);
    // No 10 s step after the hold.
    EXPECT_EQ(s.seekPreviewMs.value(), std::max<std::int64_t>(0, at - 3000));
}

TEST_F(PlayerPageTest, TheDrivePageTurnsTheWindowsFullScreenWithoutACopy) {
    platform::ScopedPlatformKind linux(platform::PlatformKind::Linux);
    PlayerPageHolder drive(PlayerPageKind::Pan);
    VideoPlayerInputs in = inputs();
    in.holder = &drive;
    auto* page = new VideoPlayerPage(in, &windowControl);
    navigator->pushPage(page, "/pan_player");
    QTest::keyClick(page, Qt::Key_F);
    EXPECT_TRUE(windowControl.isFullScreen());
    EXPECT_TRUE(page->fullScreenOpen());
    EXPECT_EQ(page->fullScreenCopy(), nullptr);
    EXPECT_EQ(navigator->routes().size(), 2u);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(windowControl.isFullScreen());
    // Out of full screen the back button closes the page.
    page->back();
    EXPECT_EQ(navigator->routes().size(), 1u);
}

TEST_F(PlayerPageTest, TouchHoldsSeekAndTouchDragsSeekThroughTheGestures) {
    VideoPlayerPage* page = pausedAfter(4000);
    ASSERT_NE(page, nullptr);
    VideoPlayerSession& s = page->session();
    QPointingDevice* touch = QTest::createTouchDevice();

    // A finger held on the right half: a forward held seek until it lifts.
    QTest::touchEvent(page, touch).press(0, QPoint(500, 180));
    advance(500);
    EXPECT_EQ(s.holdDirection.value(), 1);
    QTest::touchEvent(page, touch).release(0, QPoint(500, 180));
    EXPECT_EQ(s.holdDirection.value(), 0);

    // A finger drawn a quarter of the width to the left: a quarter of the duration back.
    advance(1000);
    ASSERT_TRUE(ptest::waitUntil([&] { return !s.seekPreviewActive.value(); }));
    const std::int64_t from = s.positionMs.value();
    QTest::touchEvent(page, touch).press(0, QPoint(400, 180));
    QTest::touchEvent(page, touch).move(0, QPoint(240, 180));
    EXPECT_TRUE(s.seekPreviewActive.value());
    EXPECT_NEAR(double(s.seekPreviewMs.value()),
                double(std::max<std::int64_t>(0, from - s.durationMs.value() / 4)), 20.0);
    QTest::touchEvent(page, touch).release(0, QPoint(240, 180));
    EXPECT_FALSE(s.seekPreviewActive.value());
}

TEST_F(PlayerPageTest, TheLineSwitchShowsWithTwoLinesAndResumesTheOtherAtThePosition) {
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    page->session().keepControlsShown();
    auto* button = child<QToolButton>(page, "lineSwitch");
    auto* name = child<QLabel>(page, "lineName");
    EXPECT_FALSE(button->isVisible());

    opener.channel.post(AppEvent(
        AppEventName::VodStartPlay,
        ValueMap{{"线路一", ptest::testMedia().halves}, {"线路二", ptest::testMedia().clip}},
        ValueMap{}, ValueMap{}, std::any(QStringLiteral("第1集")), 0, 0, 0,
        std::any(QStringLiteral("星际旅程"))));
    ASSERT_TRUE(ptest::waitUntil([&] { return page->session().positionMs.value() > 1200; }));
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(name->text(), "线路一");

    // Room above the top bar for the menu, which opens above its button.
    window.move(80, 300);
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<QMenu> menu = page->findChild<QMenu*>("lineMenu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    ASSERT_TRUE(ptest::waitUntil([&] { return menu->isVisible(); }));
    // Two 30-pixel lines in 8 pixels of padding, 30 per line + 20 above the button.
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, -2 * 30 - 20)));
    EXPECT_EQ(menu->actionGeometry(menu->actions()[1]), QRect(8, 38, menu->width() - 16, 30));
    EXPECT_EQ(menu->height(), 2 * 30 + 16);
    // Each line is a centred row of a check mark, seen on the playing line only, and its name.
    const QList<QWidget*> rows = menu->findChildren<QWidget*>("lineMenuRow");
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* mark = rows[i]->findChild<QLabel*>("lineMark");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->text(),
                  toolkit::glyphText(toolkit::iconFor(toolkit::IconRole::ChosenMark)));
        const QImage face = mark->grab().toImage();
        const QColor background = face.pixelColor(0, 0);
        bool drawn = false;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) drawn |= face.pixelColor(x, y) != background;
        EXPECT_EQ(drawn, i == 0);
        // Centred: as much room to the left of the mark as to the right of the name.
        auto* name = rows[i]->findChildren<QLabel*>().back();
        EXPECT_NEAR(mark->geometry().left(), rows[i]->width() - name->geometry().right() - 1, 2);
    }
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    const std::int64_t at = page->session().positionMs.value();
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());  // a choice closes the menu
    EXPECT_EQ(holder.selectedLine.value(), "线路二");
    EXPECT_EQ(name->text(), "线路二");
    EXPECT_GE(holder.resumeMs.value(), at);
    // The other line plays from there (the 3 s clip: past its first second).
    EXPECT_TRUE(ptest::waitUntil([&] {
        return facade->state().duration < std::chrono::seconds(5) &&
               page->session().positionMs.value() >= 1000;
    }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu);

    // Opened and closed without a choice while playing: the controls stay past the hide delay.
    ASSERT_TRUE(page->session().playing.value());
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<QMenu> again = page->findChild<QMenu*>("lineMenu");
    ASSERT_TRUE(again);
    again->close();
    ASSERT_TRUE(ptest::waitUntil([&] { return again.isNull(); })) << "the menu stayed";
    advance(3500);
    EXPECT_TRUE(page->session().controlsVisible.value());
}

TEST_F(PlayerPageTest, DraggingTheProgressSliderHoldsThePositionUntilTheReleaseSeeks) {
    VideoPlayerPage* page = pausedAfter(500);
    ASSERT_NE(page, nullptr);
    VideoPlayerSession& s = page->session();
    s.keepControlsShown();
    auto* slider = child<QWidget>(page, "progress");
    ASSERT_TRUE(slider->isVisible());
    const int y = slider->height() / 2;
    // The track lies 8 px inside each end.
    const int middle = 8 + (slider->width() - 16) / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(middle, y));
    EXPECT_TRUE(s.isDragging());
    EXPECT_NEAR(double(s.positionMs.value()), double(s.durationMs.value()) / 2, 50.0);
    QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() + 50, y),
                     slider->mapToGlobal(QPointF(slider->width() + 50, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
    // Past the end it stops at the duration.
    EXPECT_EQ(s.positionMs.value(), s.durationMs.value());
    QMouseEvent back(QEvent::MouseMove, QPointF(middle, y), slider->mapToGlobal(QPointF(middle, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &back);
    const std::int64_t wanted = s.positionMs.value();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(middle, y));
    EXPECT_FALSE(s.isDragging());
    EXPECT_TRUE(ptest::waitUntil([&] {
        return std::abs(s.positionMs.value() - wanted) < 400 && facade->state().position > 2s;
    })) << s.positionMs.value();
}

TEST_F(PlayerPageTest, DragsSeekOrChangeTheLevelsByWhereTheyAre) {
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    ptest::run(facade->pause());
    ASSERT_TRUE(ptest::waitUntil([&] { return !page->session().playing.value(); }));
    ptest::run(facade->volume(50));
    ASSERT_TRUE(ptest::waitUntil([&] { return facade->state().volume == 50; }));
    VideoPlayerSession& s = page->session();
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(page, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), page->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, {}, to);
    };

    // Half the width right: half the duration on from the playing position.
    const std::int64_t at = s.positionMs.value();
    drag({100, 180}, {420, 180});
    const std::int64_t wanted = std::min(s.durationMs.value(), at + s.durationMs.value() / 2);
    EXPECT_NEAR(double(s.seekPreviewMs.value()), double(wanted), 20.0);
    EXPECT_TRUE(ptest::waitUntil([&] { return std::abs(s.positionMs.value() - wanted) < 300; }));

    // Right quarter, up by half the shorter side (180 of 360): the volume up by 0.5, stopping at 1.
    drag({600, 300}, {600, 120});
    EXPECT_TRUE(s.levelOverlay.value().visible);
    EXPECT_EQ(s.levelOverlay.value().kind, LevelOverlay::Kind::Volume);
    EXPECT_DOUBLE_EQ(s.levelOverlay.value().volume, 1.0);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().volume == 100; }));
    advance(200);
    EXPECT_FALSE(s.levelOverlay.value().visible);

    // Left quarter, down by a quarter of the shorter side: the page dims itself.
    drag({40, 100}, {40, 190});
    EXPECT_DOUBLE_EQ(s.brightness.value(), 0.75);
    // 0.25 of the darkest dimming over the red half.
    const QRgb dimmed = page->grab().toImage().pixel(200, 180);
    EXPECT_TRUE(qRed(dimmed) > 150 && qRed(dimmed) < 220) << std::hex << dimmed;

    // The middle half changes nothing; locked, nothing moves at all.
    drag({320, 100}, {320, 300});
    EXPECT_DOUBLE_EQ(s.brightness.value(), 0.75);
    EXPECT_DOUBLE_EQ(s.levelOverlay.value().volume, 1.0);
    holder.gesturesLocked.setValue(true);
    const std::int64_t preview = s.seekPreviewMs.value();
    drag({100, 180}, {300, 180});
    drag({40, 100}, {40, 300});
    EXPECT_EQ(s.seekPreviewMs.value(), preview);
    EXPECT_DOUBLE_EQ(s.brightness.value(), 0.75);

    // The wheel moves the volume by 5 %.
    holder.gesturesLocked.setValue(false);
    QWheelEvent wheel(QPointF(320, 180), page->mapToGlobal(QPointF(320, 180)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page, &wheel);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().volume == 90; }))
        << facade->state().volume;
}

TEST_F(PlayerPageTest, TheFullScreenCopyLeavingKeepsTheEmbeddedPageFollowingTheVolume) {
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    const std::shared_ptr<SystemVolume> volume = page->inputs().systemVolume;
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->listenerCount(), 1);

    page->toggleFullScreen(true);
    ASSERT_TRUE(page->fullScreenCopy());
    EXPECT_EQ(page->fullScreenCopy()->inputs().systemVolume, volume);
    EXPECT_EQ(volume->listenerCount(), 2);
    page->fullScreenCopy()->back();
    EXPECT_FALSE(page->fullScreenOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page->fullScreenCopy(), nullptr);
    EXPECT_EQ(volume->listenerCount(), 1);

    // A volume change made elsewhere still reaches the embedded page.
    EXPECT_TRUE(volume->following());
    ptest::run(facade->volume(30));
    ASSERT_TRUE(ptest::waitUntil([&] { return facade->state().volume == 30; }));
    QCoreApplication::processEvents();
    page->session().beginLevelDrag();
    EXPECT_DOUBLE_EQ(page->session().levelOverlay.value().volume, 0.3);
}

TEST_F(PlayerPageTest, SpaceAndMuteKeys) {
    platform::ScopedPlatformKind linux(platform::PlatformKind::Linux);
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    ASSERT_TRUE(ptest::waitUntil([&] { return !page->session().videoSize.value().isEmpty(); }));
    QTest::keyClick(page, Qt::Key_Space);
    EXPECT_TRUE(ptest::waitUntil([&] { return !facade->state().playing; }));
    EXPECT_TRUE(page->controls()->isVisible());
    QTest::keyClick(page, Qt::Key_Space);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().playing; }));

    ptest::run(facade->volume(70));
    ASSERT_TRUE(ptest::waitUntil([&] { return facade->state().volume == 70; }));
    QTest::keyClick(page, Qt::Key_M);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().volume == 0; }));
    QTest::keyClick(page, Qt::Key_M);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().volume == 70; }));
}

// The copy opens over a video that plays already: it knows the picture's size and takes Space
// and the arrows; it goes on at the page's speed and gives the page the keys and its own speed
// back when it closes.
TEST_F(PlayerPageTest, TheFullScreenCopyTakesTheKeysAndTheSpeedAndGivesThemBack) {
    platform::ScopedPlatformKind linux(platform::PlatformKind::Linux);
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    ASSERT_TRUE(ptest::waitUntil([&] { return !page->session().videoSize.value().isEmpty(); }));
    QTest::mouseClick(child<QToolButton>(page, "speed"), Qt::LeftButton);
    ASSERT_EQ(page->session().speed.value(), 1.25);

    QTest::mouseClick(child<QToolButton>(page, "fullScreen"), Qt::LeftButton);
    VideoPlayerPage* copy = page->fullScreenCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(child<QToolButton>(copy, "speed")->text(), "1.25");
    copy->session().hideControls();
    QTest::keyClick(copy, Qt::Key_Space);
    EXPECT_TRUE(ptest::waitUntil([&] { return !facade->state().playing; }));
    EXPECT_TRUE(copy->session().controlsVisible.value());
    QTest::keyClick(copy, Qt::Key_Space);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().playing; }));
    // A held Right (the speed-up off): the preview moves on by the hold's ticks.
    holder.seekSpeedUp.setValue(false);
    const std::int64_t from = copy->session().positionMs.value();
    sendKey(copy, QEvent::KeyPress, Qt::Key_Right, false);
    advance(300);
    EXPECT_TRUE(copy->session().seekPreviewActive.value());
    EXPECT_GE(copy->session().seekPreviewMs.value(),
              std::min(from + 20000, copy->session().durationMs.value()));
    sendKey(copy, QEvent::KeyRelease, Qt::Key_Right, false);
    EXPECT_FALSE(copy->session().seekPreviewActive.value());

    // Escape on a panel over the copy closes the panel only; Escape again leaves the copy.
    copy->openSkipPanel();
    ASSERT_NE(copy->sheet(), nullptr);
    QPointer<PlayerSheet> sheet = copy->sheet();
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    ASSERT_TRUE(page->fullScreenOpen()) << "the panel's Escape left the full screen too";

    QTest::mouseClick(child<QToolButton>(copy, "speed"), Qt::LeftButton);
    QTest::keyClick(copy, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_FALSE(page->fullScreenOpen());
    EXPECT_EQ(page->session().speed.value(), 1.5);
    EXPECT_EQ(child<QToolButton>(page, "speed")->text(), "1.50");
    EXPECT_EQ(window.focusWidget(), page);
}

TEST_F(PlayerPageTest, APlayerKeyGivenToAButtonOutsideThePageReachesThePlayer) {
    platform::ScopedPlatformKind linux(platform::PlatformKind::Linux);
    // A button of the same window beside the page, focused as a clicked episode button is.
    auto* episode = new QPushButton(QStringLiteral("第1集"), &window);
    int clicks = 0;
    QObject::connect(episode, &QPushButton::clicked, [&] { ++clicks; });
    episode->setGeometry(0, 0, 80, 30);
    episode->show();
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    ASSERT_TRUE(ptest::waitUntil([&] { return !page->session().videoSize.value().isEmpty(); }));
    QTest::keyClick(episode, Qt::Key_Space);
    EXPECT_EQ(clicks, 0) << "Space activated the button again";
    EXPECT_TRUE(ptest::waitUntil([&] { return !facade->state().playing; }));
    // Keys the player does not take stay the button's.
    QTest::keyClick(episode, Qt::Key_Tab);
    QTest::keyClick(episode, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(ptest::waitUntil([&] { return facade->state().playing; }));
}

TEST_F(PlayerPageTest, ThePlayRowStandsCentredInLandscapeAndTheBarsFollowFitAndTime) {
    VideoPlayerPage* page = openPage();
    play(ptest::testMedia().halves);
    ASSERT_TRUE(playsOn(*page));
    page->session().keepControlsShown();
    QCoreApplication::processEvents();
    auto* row = child<QWidget>(page, "playRow");
    ASSERT_NE(row, nullptr);
    // Landscape (640 x 360): in the middle of the page, the title in the bottom bar.
    EXPECT_EQ(row->parentWidget(), page->controls());
    EXPECT_LE(std::abs(row->geometry().center().x() - page->width() / 2), 2);
    EXPECT_LE(std::abs(row->geometry().center().y() - page->height() / 2), 2);
    EXPECT_TRUE(child<QLabel>(page, "landscapeTitle")->isVisible());
    EXPECT_FALSE(child<QLabel>(page, "title")->isVisible());
    // Portrait: the first line of the bottom bar, the title at the top.
    window.resize(360, 640);
    navigator->resize(window.size());
    QCoreApplication::processEvents();
    EXPECT_NE(row->parentWidget(), page->controls());
    EXPECT_TRUE(page->controls()->isAncestorOf(row));
    EXPECT_GT(row->mapTo(page, QPoint(0, 0)).y(), page->height() / 2);
    EXPECT_TRUE(child<QLabel>(page, "title")->isVisible());

    // The fit button shows the mode.
    auto* fit = child<QToolButton>(page, "fit");
    const auto glyphOf = [](toolkit::IconRole role) {
        return toolkit::glyphText(toolkit::iconFor(role));
    };
    EXPECT_EQ(fit->text(), glyphOf(toolkit::IconRole::PlayerFit));
    QTest::mouseClick(fit, Qt::LeftButton);
    EXPECT_EQ(holder.fit.value(), VideoFit::Fill);
    EXPECT_EQ(fit->text(), glyphOf(toolkit::IconRole::PlayerFitFill));
    QTest::mouseClick(fit, Qt::LeftButton);
    EXPECT_EQ(fit->text(), glyphOf(toolkit::IconRole::PlayerFitNone));

    // The time texts keep the width of the widest time.
    for (const char* name : {"positionText", "durationText"}) {
        auto* time = child<QLabel>(page, name);
        EXPECT_GE(time->width(),
                  time->fontMetrics().horizontalAdvance(QStringLiteral("99:99:99:9")))
            << name;
    }
}

TEST_F(PlayerPageTest, TheSpinnerShowsWhileTheStreamLoadsOrBuffers) {
    VideoPlayerPage* page = openPage();
    QWidget* spinner = child<QWidget>(page, "loadingSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isVisible());
    play(ptest::testMedia().halves);
    // Opening: shown until the engine has the stream, gone once it plays.
    EXPECT_TRUE(ptest::waitUntil([&] { return spinner->isVisible(); }));
    ASSERT_TRUE(playsOn(*page));
    EXPECT_TRUE(ptest::waitUntil([&] { return !spinner->isVisible(); }));
    EXPECT_LE(std::abs(spinner->geometry().center().x() - page->width() / 2), 2);
    // Buffering later shows it again, over the controls.
    page->session().buffering.setValue(true);
    EXPECT_TRUE(spinner->isVisible());
    page->session().buffering.setValue(false);
    EXPECT_FALSE(spinner->isVisible());
    // An open panel lies over the ring, also when a message of the loading lays the page out.
    page->openSkipPanel();
    ASSERT_NE(page->sheet(), nullptr);
    page->session().loading.setValue(true);
    page->session().message.show(QStringLiteral("loading"), 1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_GT(page->children().indexOf(page->sheet()), page->children().indexOf(spinner));
}

}  // namespace
}  // namespace quenlo::pages::player
