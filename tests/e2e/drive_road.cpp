// The cloud-drive road: a folder of the demo drive, a video file played on the drive's player
// page (its first frame on the screen), a seek forward, and the next file of the folder.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"
#include "e2e/x_input.h"

#include "app/detached_task.h"

#include "pages/drive/pan_file_tile.h"
#include "pages/drive/pan_home_page.h"
#include "pages/player/video_picture.h"
#include "pages/player/video_player_page.h"
#include "player/player_facade.h"
#include "player/video_output.h"
#include "player/view/video_view.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <utility>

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

// A stream that is slow to open: a server on 127.0.0.1 whose first answer comes only after a
// delay; later requests (the player's range requests) are answered at once.
class SlowStream {
public:
    SlowStream(QByteArray body, int delayMs) : m_body(std::move(body)), m_delayMs(delayMs) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { onRequest(socket); });
        });
    }
    QString address() const {
        return QStringLiteral("http://127.0.0.1:%1/slow.mp4").arg(m_server.serverPort());
    }

private:
    void onRequest(QTcpSocket* socket) {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        qsizetype from = 0;
        if (const qsizetype at = request.indexOf("Range: bytes="); at >= 0)
            from = request.mid(at + 13, request.indexOf('-', at + 13) - at - 13).toLongLong();
        from = std::clamp<qsizetype>(from, 0, m_body.size());
        QByteArray answer = (from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n");
        answer += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                  QByteArray::number(m_body.size() - from) + "\r\n";
        if (from > 0)
            answer += "Content-Range: bytes " + QByteArray::number(from) + "-" +
                      QByteArray::number(m_body.size() - 1) + "/" +
                      QByteArray::number(m_body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n" + m_body.mid(from);
        m_requests.erase(socket);
        const int delay = std::exchange(m_delayMs, 0);
        QTimer::singleShot(delay, socket, [socket, answer] {
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    QByteArray m_body;
    int m_delayMs;
    std::map<QTcpSocket*, QByteArray> m_requests;
    QTcpServer m_server;
};

// How many pixels of the picture are near white.
int whitePixels(const QImage& picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) count += qGray(picture.pixel(x, y)) > 200;
    return count;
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

    // The picture takes the path the app chooses on this display (the roads ask for OpenGL; the
    // memory benchmark walks them on the software path) and lies in the widget tree: no widget of
    // the page is a native window, no window is a child window stacked over the others.
    ASSERT_EQ(player->picture()->view()->path(),
              player::chooseVideoOutputPath(player::VideoOutputManager::openGlRenderer(),
                                            qEnvironmentVariable("QUENLO_VIDEO_OUTPUT")));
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

    // The lock: the control layer goes at once and the player answers nothing but the lock.
    // Hovering and a click on the picture's middle (where the play control stands while the
    // controls are shown) neither bring the controls back nor pause, nor do Space and F; the
    // lock stays on the screen, and its second click frees the player.
    x.moveTo(screenCentre(player->picture()) + QPoint(-8, 8));
    x.moveTo(screenCentre(player->picture()));
    QWidget* lock = waitForShown(player, QStringLiteral("lock"));
    ASSERT_NE(lock, nullptr) << describeShown(player);
    x.click(lock);
    pages::player::PlayerPageHolder& holder = *player->inputs().holder;
    ASSERT_TRUE(waitUntil([&] {
        return holder.gesturesLocked.value() && !player->controls()->isVisible() &&
               bottomEdgeLightness(player) > bare - 20;
    })) << "the controls stayed over the locked player: lightness "
        << bottomEdgeLightness(player) << " (" << bare << " bare)";
    x.moveTo(screenCentre(player->picture()) + QPoint(8, -8));
    x.clickAt(screenCentre(player->picture()));
    x.key(Qt::Key_Space);
    x.key(Qt::Key_F);
    settle(600);
    EXPECT_FALSE(player->controls()->isVisible()) << "the locked player showed its controls";
    EXPECT_GT(bottomEdgeLightness(player), bare - 20) << "the bar is on the screen";
    EXPECT_TRUE(player->session().player()->state().playing) << "the locked player paused";
    EXPECT_FALSE(player->fullScreenOpen()) << "the locked player went full screen";
    EXPECT_TRUE(lock->isVisible());
    app.shot(QStringLiteral("locked"));
    x.click(lock);
    ASSERT_TRUE(waitUntil([&] {
        return !holder.gesturesLocked.value() && player->controls()->isVisible();
    })) << "the lock's second click did not free the player";

    // M mutes the player's own volume and a second M gives it back.
    const double volume = player->session().player()->state().volume;
    ASSERT_GT(volume, 0);
    x.key(Qt::Key_M);
    EXPECT_TRUE(waitUntil([&] { return player->session().player()->state().volume == 0; }))
        << "M did not mute";
    x.key(Qt::Key_M);
    EXPECT_TRUE(waitUntil([&] { return player->session().player()->state().volume == volume; }))
        << "the second M did not give the volume back";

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

    // A stream that is slow to open shows the spinner over the picture on the screen until it
    // plays.
    QTemporaryDir media;
    const QString clip = media.filePath(QStringLiteral("slow.mp4"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "testsrc=size=320x240:rate=25:duration=10", "-c:v", "libx264",
                                 "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p",
                                 "-movflags", "+faststart", clip}),
              0);
    QFile clipFile(clip);
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    SlowStream slow(clipFile.readAll(), 2500);
    QWidget* spinner = player->findChild<QWidget*>(QStringLiteral("loadingSpinner"));
    ASSERT_NE(spinner, nullptr);
    app::runDetached(
        [](std::shared_ptr<player::PlayerFacade> facade, QString address) -> QCoro::Task<> {
            co_await facade->open(player::initMedia(address));
            co_await facade->play();
        }(player->session().player(), slow.address()),
        QStringLiteral("road: slow stream"));
    ASSERT_TRUE(waitUntil([&] {
        return spinner->isVisible() && whitePixels(screenPictureOf(spinner)) >= 20;
    })) << "no spinner on the screen while the stream opens";
    app.shot(QStringLiteral("slow-stream-opening"));
    ASSERT_TRUE(waitUntil([&] {
        return playing(player).contains("slow.mp4") && player->session().positionMs.value() > 0;
    })) << "the slow stream did not play: "
        << playing(player).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !spinner->isVisible(); }))
        << "the spinner stayed: loading " << player->session().loading.value() << ", buffering "
        << player->session().buffering.value();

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
