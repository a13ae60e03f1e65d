// The cloud-drive road: a folder of the demo drive, a video file played on the drive's player
// page (its first frame on the screen), a seek forward, and the next file of the folder.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"

#include "pages/drive/pan_file_tile.h"
#include "pages/drive/pan_home_page.h"
#include "pages/player/video_picture.h"
#include "pages/player/video_player_page.h"
#include "player/player_facade.h"
#include "player/view/video_view.h"

#include <QLabel>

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
}

}  // namespace quenlo::e2e
