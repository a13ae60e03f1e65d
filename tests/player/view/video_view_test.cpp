#include "player/view/video_view.h"

#include "video_player_fixture.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quenlo::player::view {
namespace {

using namespace player::test;

// The player shown in a VideoView.
class VideoViewTest : public VideoPlayerTest {
protected:
    void TearDown() override {
        VideoPlayerTest::TearDown();
        view.reset();
        window.reset();
    }

    // Attaches the host; the view is made with the output of the player's engine, as a window of
    // its own or inside `parent`.
    void showView(QSize size, QWidget* parent = nullptr) {
        initVideoControllerHost(host, *facade, manager);
        view = std::make_unique<VideoView>(manager->outputFor(runFor(facade->handle())),
                                           *facade->platformPlayer(), parent);
        view->resize(size);
        if (parent) {
            parent->resize(size);
            parent->show();
        }
        view->show();
        ASSERT_TRUE(waitUntil([&] { return host.controllerReady().isCompleted(); }, 5s))
            << "the video output was not made";
        ASSERT_TRUE(host.controllerReady().succeeded())
            << host.controllerReady().failure()->toStdString();
    }

    void playHalves() {
        openAndPlay(testMedia().halves);
        ASSERT_TRUE(waitUntil([&] { return view->pictureReady(); }, 8s)) << "no picture";
        ASSERT_TRUE(waitUntil([&] { return view->output()->framesRendered() > 2; }, 8s))
            << "no frames";
    }

    // Waits until the view shows the colours at the given points.
    bool shows(std::vector<std::pair<QPoint, bool (*)(QRgb)>> expected) {
        QImage last;
        const bool ok = waitUntil(
            [&] {
                last = view->grabPicture();
                const qreal scale = last.devicePixelRatio();
                for (const auto& [point, test] : expected)
                    if (!test(last.pixel((QPointF(point) * scale).toPoint()))) return false;
                return true;
            },
            5s);
        if (!ok) {
            for (const auto& [point, test] : expected)
                ADD_FAILURE() << point.x() << "," << point.y() << " shows " << std::hex
                              << last.pixel(point);
        }
        return ok;
    }

    std::unique_ptr<QWidget> window;  // goes after the view
    std::unique_ptr<VideoView> view;
};

bool isGreen(QRgb c) {
    return qGreen(c) > 200 && qRed(c) < 70 && qBlue(c) < 70;
}

void requireOpenGl() {
    if (VideoOutputManager::openGlAvailable()) return;
    if (std::getenv("QUENLO_EXPECT_OPENGL")) FAIL() << "no OpenGL context on this display";
    GTEST_SKIP() << "no OpenGL context here (the test runs under xvfb-run)";
}

TEST_F(VideoViewTest, SoftwareViewPlacesThePictureByTheFitAndFollowsResizes) {
    showView({640, 240});
    EXPECT_EQ(view->path(), VideoOutputPath::Software);
    EXPECT_EQ(view->findChild<QOpenGLWidget*>(), nullptr)
        << "a GL widget on the offscreen platform";
    EXPECT_FALSE(view->pictureReady());
    EXPECT_EQ(view->pictureRect(), QRectF());

    playHalves();
    EXPECT_EQ(view->pictureRect(), QRectF(160, 0, 320, 240));
    EXPECT_TRUE(shows({{{40, 120}, isBlack}, {{200, 120}, isRed}, {{440, 120}, isBlue}}));

    view->setFit(VideoFit::Fill);
    EXPECT_EQ(view->pictureRect(), QRectF(0, 0, 640, 240));
    EXPECT_TRUE(shows({{{40, 120}, isRed}, {{600, 120}, isBlue}}));

    view->setFit(VideoFit::Contain);
    view->resize(320, 480);
    EXPECT_EQ(view->pictureRect(), QRectF(0, 120, 320, 240));
    EXPECT_TRUE(shows({{{160, 60}, isBlack}, {{80, 240}, isRed}, {{240, 240}, isBlue}}));
}

TEST_F(VideoViewTest, PictureReadyFollowsThePlayersVideoSize) {
    showView({320, 240});
    std::vector<bool> changes;
    QObject::connect(view.get(), &VideoView::pictureReadyChanged,
                     [&](bool ready) { changes.push_back(ready); });
    playHalves();
    run(facade->stop());
    ASSERT_TRUE(waitUntil([&] { return !view->pictureReady(); }, 5s));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(shows({{{80, 120}, isBlack}, {{240, 120}, isBlack}}));
}

TEST_F(VideoViewTest, ThePictureIsReadyWithTheEnginesFirstFrameWithoutThePlayersSize) {
    // The view listens to a player that never reports a size: only the output's own watch of the
    // engine can make the picture ready.
    initVideoControllerHost(host, *facade, manager);
    WebPlayerStub silent(videoPlayerConfig(Texts()));
    view = std::make_unique<VideoView>(manager->outputFor(runFor(facade->handle())), silent);
    view->resize(320, 240);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return host.controllerReady().isCompleted(); }, 5s));
    playHalves();
    EXPECT_EQ(view->pictureRect(), QRectF(0, 0, 320, 240));
    EXPECT_TRUE(shows({{{80, 120}, isRed}, {{240, 120}, isBlue}}));
    run(facade->stop());
    EXPECT_TRUE(waitUntil([&] { return !view->pictureReady(); }, 5s));
    view.reset();
}

TEST_F(VideoViewTest, OpenGlViewShowsTheClip) {
    requireOpenGl();
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    showView({640, 240});
    EXPECT_EQ(view->path(), VideoOutputPath::OpenGl);
    playHalves();
    EXPECT_TRUE(shows({{{40, 120}, isBlack}, {{200, 120}, isRed}, {{440, 120}, isBlue}}));
    // The render context goes with the dispose, in the view's GL context, before the engine.
    run(facade->dispose());
    EXPECT_TRUE(view->output()->isDisposed());
    ASSERT_TRUE(waitUntil([&] { return native().engineDestroyed().isCompleted(); }, 5s));
}

TEST_F(VideoViewTest, OpenGlPictureLiesUnderTheWidgetsOverItOnTheScreen) {
    requireOpenGl();
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    // A page of the app in small: the view filling a window, a green bar laid over its top.
    window = std::make_unique<QWidget>();
    showView({640, 240}, window.get());
    auto* bar = new QWidget(window.get());
    bar->setAutoFillBackground(true);
    QPalette green = bar->palette();
    green.setColor(QPalette::Window, Qt::green);
    bar->setPalette(green);
    bar->setGeometry(0, 0, 640, 60);
    bar->show();
    bar->raise();
    playHalves();

    // No widget of the window is a native window: the window system stacks none above the bar.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        EXPECT_FALSE(child->testAttribute(Qt::WA_NativeWindow)) << child->metaObject()->className();
        EXPECT_EQ(child->internalWinId(), 0u) << child->metaObject()->className();
    }
    for (QWindow* shown : QGuiApplication::allWindows())
        EXPECT_EQ(shown->parent(), nullptr)
            << "a child window " << shown->metaObject()->className();
    // The screen itself, as the X server shows it: the bar over the picture's top, the picture
    // below it.
    QImage screen;
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const bool seen = waitUntil(
        [&] {
            screen = window->screen()->grabWindow(0, origin.x(), origin.y(), 640, 240).toImage();
            return !screen.isNull() && isGreen(screen.pixel(200, 30)) &&
                   isGreen(screen.pixel(440, 30)) && isRed(screen.pixel(200, 150)) &&
                   isBlue(screen.pixel(440, 150));
        },
        5s);
    EXPECT_TRUE(seen) << std::hex << "bar " << screen.pixel(200, 30) << ", picture "
                      << screen.pixel(200, 150) << " " << screen.pixel(440, 150);
    run(facade->dispose());
}

// The last picture of a video that played to its end stays on the screen: where the view is
// moved to (the full-screen page shows the embedded page's view) and back again; the next file
// plays in it.
TEST_F(VideoViewTest, OpenGlViewKeepsTheLastPictureAfterTheEndWhereverItGoes) {
    requireOpenGl();
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    // Two pages of one window: the embedded page with the view in small, and the full-screen
    // page over the whole window, which shows the same view.
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    auto* embedded = new QWidget(window.get());
    auto* copy = new QWidget(window.get());
    embedded->setGeometry(0, 0, 640, 240);
    copy->setGeometry(0, 0, 1280, 720);
    copy->hide();
    window->show();
    showView({640, 240}, embedded);
    playHalves();
    run(facade->seek(9500ms));
    ASSERT_TRUE(waitUntil([&] { return facade->state().completed; }, 8s)) << "no end";
    // The engine lets the video output go after the end: no frame is left to draw.
    ASSERT_TRUE(waitUntil([&] { return !view->output()->hasPicture(); }, 5s))
        << "the video output stayed";
    ASSERT_TRUE(view->pictureReady());
    // The halves on the screen: red left of the middle, blue right of it.
    const auto onScreen = [&](QWidget* page, const char* where) {
        QImage screen;
        const QPoint origin = page->mapToGlobal(QPoint(0, 0));
        const int w = page->width(), h = page->height();
        const bool seen = waitUntil(
            [&] {
                screen = window->screen()->grabWindow(0, origin.x(), origin.y(), w, h).toImage();
                return !screen.isNull() && isRed(screen.pixel(w / 2 - w / 8, h / 2)) &&
                       isBlue(screen.pixel(w / 2 + w / 8, h / 2));
            },
            5s);
        EXPECT_TRUE(seen) << where << ": " << std::hex << screen.pixel(w / 2 - w / 8, h / 2) << " "
                          << screen.pixel(w / 2 + w / 8, h / 2);
    };
    onScreen(embedded, "the ended picture");
    const auto moveTo = [&](QWidget* page) {
        view->setParent(page);
        view->setGeometry(page->rect());
        page->show();
        page->raise();
        view->show();
    };
    moveTo(copy);
    onScreen(copy, "on the full-screen page");
    copy->hide();
    moveTo(embedded);
    onScreen(embedded, "back on the embedded page");
    // The next file plays in it.
    const std::int64_t drawn = view->output()->framesRendered();
    openAndPlay(testMedia().halves);
    EXPECT_TRUE(waitUntil([&] { return view->output()->framesRendered() > drawn + 5; }, 8s))
        << "the next file drew nothing";
    onScreen(embedded, "the next file");
    run(facade->dispose());
}

}  // namespace
}  // namespace quenlo::player::view
