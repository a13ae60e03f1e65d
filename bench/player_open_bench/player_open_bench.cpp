// Opens a local 3 s clip again and again in one player (null audio and video outputs) and times
// each open until the player reports playing with a position; then runs the mpv command line
// (`mpv --vo=null --ao=null --frames=1`) on the same clip as often. Prints both medians and their
// ratio. Installs the mpv command line first when it is missing.
#include "bench_support.h"
#include "player/media.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/player_facade.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <vector>

using namespace quenlo::player;
using namespace quenlo::bench;

namespace {

constexpr int kRounds = 15;
constexpr int kBoundMs = 20000;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    if (!runProgram(
            "ffmpeg",
            {"-hide_banner", "-loglevel", "error",     "-y",
             "-f",           "lavfi",     "-i",        "testsrc=size=640x360:rate=25:duration=3",
             "-f",           "lavfi",     "-i",        "sine=frequency=440:duration=3",
             "-c:v",         "libx264",   "-preset",   "ultrafast",
             "-g",           "25",        "-pix_fmt",  "yuv420p",
             "-c:a",         "aac",       "-shortest", clip})) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    initPlayerNativeOnce();
    BenchTexts texts;
    PlayerConfig config = videoPlayerConfig(texts);
    PlayerFacade facade(config);
    auto* player = static_cast<Player*>(facade.platformPlayer().get());
    if (!run(facade.setOption("ao", "null")) || !run(facade.setOption("vo", "null")) ||
        !run(player->setProperty("vid", "auto"))) {
        return 1;
    }

    std::vector<double> ours;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run(facade.open(initMedia(clip))) || !run(facade.play())) return 1;
        if (!waitUntil(
                [&] { return facade.state().playing && facade.state().position.count() > 0; })) {
            std::fprintf(stderr, "the player did not start playing\n");
            return 1;
        }
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    run(facade.dispose());

    // For reference: the same with a new player each time, its engine start included.
    std::vector<double> fresh;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        PlayerFacade f(config);
        auto* p = static_cast<Player*>(f.platformPlayer().get());
        if (!run(f.setOption("ao", "null")) || !run(p->setProperty("vid", "auto")) ||
            !run(f.open(initMedia(clip))) || !run(f.play()))
            return 1;
        if (!waitUntil([&] { return f.state().playing && f.state().position.count() > 0; }))
            return 1;
        fresh.push_back(double(timer.nsecsElapsed()) / 1e6);
        run(f.dispose());
    }

    if (!ensureMpvCommandLine()) {
        std::fprintf(stderr, "the mpv command line is not available\n");
        return 1;
    }
    std::vector<double> theirs;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!runProgram(
                "mpv",
                {"--no-config", "--really-quiet", "--vo=null", "--ao=null", "--frames=1", clip},
                kBoundMs)) {
            std::fprintf(stderr, "mpv failed\n");
            return 1;
        }
        theirs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const double a = median(ours), b = median(theirs);
    std::printf("player open to playing with a position: median %.1f ms over %d opens\n", a,
                kRounds);
    std::printf("mpv --vo=null --ao=null --frames=1:    median %.1f ms over %d runs\n", b, kRounds);
    std::printf("(new player each time, engine start included: median %.1f ms)\n", median(fresh));
    std::printf("ratio %.2f (goal: at most 1.10) %s\n", a / b, a / b <= 1.1 ? "met" : "not met");
    return 0;
}
