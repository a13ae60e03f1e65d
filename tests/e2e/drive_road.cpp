// The cloud-drive road: a folder of the demo drive, a video file played on the drive's player
// page (its first frame on the screen), a seek forward, and the next file of the folder.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"
#include "e2e/x_input.h"

#include "pages/drive/pan_file_tile.h"
#include "pages/drive/pan_home_page.h"
#include "pages/player/video_picture.h"
#include "pages/player/video_player_page.h"
#include "player/player_facade.h"
#include "player/view/video_view.h"

#include <QGuiApplication>
#include <QLabel>
#include <QWindow>

#include <gtest/gtest.h>

namespace quenlo::e2e {
namespace {

using namespace std::chrono_literals;

// The shown tile of the entry of that name.
pages::drive::PanFileTile* waitForTile(QWidget* root, const QString& name) {
    return waitForShownWhere<pages::drive::PanFileTile>(
        root, [&](const pages::drive::PanFileTile& tile) { return tile.file().name == name; });
}

// The address of the file the page's player plays now.
QString playing(pages::player::VideoPlayerPage* page) {
    const player::MediaPlaylist& list = page->session().player()->state().playlist;
    return list.index >= 0 && list.index < std::int64_t(list.medias.size())
               ? list.medias[std::size_t(list.index)].uri()
               : QString();
}

// The mean lightness of the screen along the page's bottom edge, in the middle half of its width:
// the picture there, or the control bar's dark gradient when that is shown over it.
int bottomEdgeLightness(const QWidget* page) {
    const QPoint at = page->mapToGlobal(QPoint(page->width() / 4, page->height() - 12));
    return meanLightness(screenPicture(QRect(at, QSize(page->width() / 2, 10))));
}

}  // namespace

void driveRoad(RoadScreens& screens) {
    AppSession app(screens);
    ASSERT_NE(app.waitForMainPage(), nullptr) << "start-up status " << app.status();
    auto* drive = qobject_cast<pages::drive::PanHomePage*>(app.openModule(app::ModuleName::Pan));
    ASSERT_NE(drive, nullptr) << describeShown(&app.window());
    pages::drive::PanFileTile* folder = waitForTile(drive, QStringLiteral("视频"));
    ASSERT_NE(folder, nullptr) << describeShown(drive);
    app.shot(QStringLiteral("drive-root"));

    click(folder);
    pages::drive::PanFileTile* first = waitForTile(drive, QStringLiteral("测试片一.mp4"));
    ASSERT_NE(first, nullptr) << describeShown(drive);
    EXPECT_EQ(drive->shownPath(), "/视频/");
    app.shot(QStringLiteral("video-folder"));

    click(first);
    pages::player::VideoPlayerPage* player = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        player = findShownAs<pages::player::VideoPlayerPage>(&app.window(), QString());
        return showsPicture(player);
    })) << "no first frame on the player page\n"
        << describeShown(&app.window());
    EXPECT_TRUE(playing(player).contains("clip_1.mp4")) << playing(player).toStdString();
    app.shot(QStringLiteral("playing"));

    // The OpenGL picture lies in the widget tree: no widget of the page is a native window, no
    // window is a child window stacked over the others.
    ASSERT_EQ(player->picture()->view()->path(), player::VideoOutputPath::OpenGl);
    for (QWidget* child : player->findChildren<QWidget*>()) {
        EXPECT_FALSE(child->testAttribute(Qt::WA_NativeWindow)) << child->metaObject()->className();
        EXPECT_EQ(child->internalWinId(), 0u) << child->metaObject()->className();
    }
    for (QWindow* window : QGuiApplication::allWindows())
        EXPECT_EQ(window->parent(), nullptr)
            << "a child window " << window->metaObject()->className();

    // Through the X server: a move of the mouse over the picture shows the control bar on the
    // screen, over the picture.
    XInput x;
    ASSERT_TRUE(x.available()) << "no XTest on the display";
    ASSERT_TRUE(waitUntil([&] { return !player->controls()->isVisible(); }));
    const int bare = bottomEdgeLightness(player);
    x.moveTo(screenCentre(player->picture()));
    x.moveTo(screenCentre(player->picture()) + QPoint(8, 8));
    ASSERT_TRUE(waitUntil([&] {
        return player->controls()->isVisible() && bottomEdgeLightness(player) < bare - 40;
    })) << "the bar's edge stayed at lightness "
        << bottomEdgeLightness(player) << " (" << bare << " before)";
    app.shot(QStringLiteral("controls-over-picture"));

    // A click on the pause control pauses; Space plays again.
    QWidget* playPause = waitForShown(player, QStringLiteral("playPause"));
    ASSERT_NE(playPause, nullptr) << describeShown(player);
    x.click(playPause);
    ASSERT_TRUE(waitUntil([&] { return !player->session().player()->state().playing; }))
        << "the pause control did not pause";
    app.shot(QStringLiteral("paused"));
    x.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return player->session().player()->state().playing; }))
        << "Space did not play";

    // F enters full screen, Escape leaves it and stays on the page.
    x.key(Qt::Key_F);
    ASSERT_TRUE(waitUntil([&] { return player->fullScreenOpen() && app.window().isFullScreen(); }))
        << "F did not enter full screen";
    app.shot(QStringLiteral("full-screen"));
    x.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        return !player->fullScreenOpen() && !app.window().isFullScreen();
    })) << "Escape did not leave full screen";
    EXPECT_EQ(app.topRoute(), "/pan_player");

    // A seek forward from the start lands past the first second.
    ASSERT_TRUE(tapControl(player, QStringLiteral("seekForward")));
    ASSERT_TRUE(waitUntil([&] { return positionMs(player) >= 1000; }))
        << "position " << positionMs(player);
    app.shot(QStringLiteral("seeked"));

    // The next file of the folder.
    ASSERT_TRUE(tapControl(player, QStringLiteral("next")));
    ASSERT_TRUE(waitUntil([&] { return playing(player).contains("clip_2.mp4"); }))
        << playing(player).toStdString();
    ASSERT_TRUE(waitUntil([&] { return showsPicture(player); }));
    app.shot(QStringLiteral("next-file"));

    // The back control, reached with the mouse alone, leaves the page.
    x.moveTo(screenCentre(player->picture()) + QPoint(-8, -8));
    x.moveTo(screenCentre(player->picture()));
    QWidget* back = waitForShown(player, QStringLiteral("back"));
    ASSERT_NE(back, nullptr) << describeShown(player);
    x.click(back);
    ASSERT_TRUE(waitUntil([&] { return app.topRoute() != "/pan_player"; }))
        << app.topRoute().toStdString();
    app.shot(QStringLiteral("left-the-player"));
}

}  // namespace quenlo::e2e
