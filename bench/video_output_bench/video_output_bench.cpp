// Under a virtual X display (it starts its own with xvfb-run), plays a 1080p 30 fps clip for 10 s
// through our video view (OpenGL path) and through `mpv --vo=gpu` on the same display, and prints
// frames dropped and process CPU time side by side. Then times open to the first frame shown, in
// one warm engine each, against a bare libmpv C client over the same render API path. Installs the
// mpv command line first when it is missing.
#include "bench_support.h"
#include "player/media.h"
#include "player/mpv_bindings.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/player_facade.h"
#include "player/video_controller.h"
#include "player/video_output.h"
#include "player/view/video_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace quenlo::player;
using namespace quenlo::bench;

namespace {

constexpr int kFirstFrameRounds = 10;
constexpr int kPlaybackRounds = 2;
constexpr double kPlaySeconds = 9.8;

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Re-runs this program under its own virtual display; returns its exit status.
int underXvfb(char** argv) {
    QStringList args{"-a",
                     "-s",
                     "-screen 0 1920x1080x24",
                     "env",
                     "QT_QPA_PLATFORM=xcb",
                     "QUENLO_BENCH_UNDER_XVFB=1",
                     QString::fromLocal8Bit(argv[0])};
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("xvfb-run", args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit) return 1;
    return p.exitCode();
}

struct Playback {
    std::int64_t dropped = 0;
    std::int64_t decoderDropped = 0;
    double cpu = 0;
};

// mpv prints its drop counts once the playback reaches kPlaySeconds, and quits.
const char* kDropScript = R"(
mp.observe_property("time-pos", "number", function(_, t)
    if t and t >= %1 then
        io.stderr:write(string.format("DROPS %d %d\n",
            mp.get_property_number("frame-drop-count", 0),
            mp.get_property_number("decoder-frame-drop-count", 0)))
        mp.command("quit")
    end
end)
)";

bool mpvPlayback(const QString& clip, const QString& folder, Playback& out) {
    const QString script = folder + "/drops.lua";
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QString::fromLatin1(kDropScript).arg(kPlaySeconds).toUtf8());
    f.close();
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QProcess p;
    // --gpu-sw: under the virtual display only Mesa's software OpenGL is there, which mpv's
    // context probing otherwise passes over.
    p.start("mpv", {"--no-config", "--vo=gpu", "--gpu-sw", "--ao=null", "--geometry=1920x1080",
                    "--no-border", "--msg-level=all=error", "--script=" + script, clip});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    out.cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
    for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n')) {
        const QStringList words = line.split(' ');
        if (words.size() == 3 && words[0] == "DROPS") {
            out.dropped = words[1].toLongLong();
            out.decoderDropped = words[2].toLongLong();
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QUENLO_BENCH_UNDER_XVFB")) return underXvfb(argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip1080.mp4");
    if (!runProgram("ffmpeg", {"-hide_banner", "-loglevel",
                               "error",        "-y",
                               "-f",           "lavfi",
                               "-i",           "testsrc2=size=1920x1080:rate=30:duration=11",
                               "-f",           "lavfi",
                               "-i",           "sine=frequency=440:duration=11",
                               "-c:v",         "libx264",
                               "-preset",      "veryfast",
                               "-g",           "25",
                               "-pix_fmt",     "yuv420p",
                               "-c:a",         "aac",
                               "-shortest",    clip})) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    initPlayerNativeOnce();
    BenchTexts texts;
    auto manager = std::make_shared<VideoOutputManager>(libmpvPath());
    PlayerFacade facade(videoPlayerConfig(texts));
    if (!run(facade.setOption("ao", "null"))) return 1;
    VideoControllerHost host;
    initVideoControllerHost(host, facade, manager);
    mpv_handle* handle = nullptr;
    if (!run([](PlayerFacade& f, mpv_handle*& h) -> QCoro::Task<> { h = co_await f.handle(); }(
                                                     facade, handle)))
        return 1;
    view::VideoView view(manager->outputFor(handle), *facade.platformPlayer());
    view.resize(1920, 1080);
    view.show();
    if (!waitUntil([&] { return host.controllerReady().isCompleted(); }) ||
        !host.controllerReady().succeeded()) {
        std::fprintf(stderr, "no video output\n");
        return 1;
    }
    std::printf("video path: %s\n",
                view.path() == VideoOutputPath::OpenGl ? "OpenGL" : "software (no GL here)");

    if (!ensureMpvCommandLine()) {
        std::fprintf(stderr, "the mpv command line is not available\n");
        return 1;
    }

    // Playback for 10 s, ours and mpv's in turn, twice; the better round of each counts, so a
    // burst of load on a shared machine hits both sides alike.
    MpvBindings mpv(libmpvPath());
    auto unloaded = [&] { return view.output()->engineVideoSize().isEmpty(); };
    auto count = [&](const char* name) {
        return mpv.getPropertyString(handle, name).value_or("0").toLongLong();
    };
    Playback ours{INT64_MAX, INT64_MAX, 1e9}, theirs{INT64_MAX, INT64_MAX, 1e9};
    auto keepBetter = [](Playback& best, const Playback& round) {
        best.dropped = std::min(best.dropped, round.dropped);
        best.decoderDropped = std::min(best.decoderDropped, round.decoderDropped);
        best.cpu = std::min(best.cpu, round.cpu);
    };
    for (int round = 0; round < kPlaybackRounds; ++round) {
        Playback o;
        if (!run(facade.stop()) || !waitUntil([&] { return unloaded(); })) return 1;
        const double before = cpuSeconds(RUSAGE_SELF);
        if (!run(facade.open(initMedia(clip))) || !run(facade.play())) return 1;
        // Reports of the file before can still be on their way: the new one counts once loaded.
        if (!waitUntil([&] { return !unloaded(); }) ||
            !waitUntil([&] { return facade.state().position.count() >= kPlaySeconds * 1e6; },
                       60000)) {
            std::fprintf(stderr, "our playback did not reach %.1f s\n", kPlaySeconds);
            return 1;
        }
        o.cpu = cpuSeconds(RUSAGE_SELF) - before;
        o.dropped = count("frame-drop-count");
        o.decoderDropped = count("decoder-frame-drop-count");
        if (!run(facade.pause())) return 1;
        keepBetter(ours, o);
        Playback t;
        if (!mpvPlayback(clip, dir.path(), t)) {
            std::fprintf(stderr, "mpv --vo=gpu did not report its drops\n");
            return 1;
        }
        keepBetter(theirs, t);
    }

    // Open to the first frame shown, warm engine. As the bare client does, a round takes the time
    // the first frame of the new file was drawn (rendered with the picture ready, not covered
    // black, and swapped), and ends once the engine has reported that file's size.
    std::vector<double> firstFrames;
    for (int i = 0; i < kFirstFrameRounds; ++i) {
        if (!run(facade.stop()) || !waitUntil([&] { return unloaded() && !view.pictureReady(); }))
            return 1;
        QElapsedTimer timer;
        timer.start();
        const std::int64_t before = view.output()->framesRendered();
        double shownMs = -1;
        auto noteShown = [&] {
            if (shownMs < 0 && view.pictureReady() && view.output()->framesRendered() > before)
                shownMs = double(timer.nsecsElapsed()) / 1e6;
        };
        // Runs after the view's own handler, which draws the frame.
        QObject context;
        QObject::connect(view.output().get(), &VideoOutput::frameReady, &context, noteShown);
        if (!run(facade.open(initMedia(clip))) || !waitUntil([&] {
                noteShown();
                return shownMs >= 0 && !unloaded();
            })) {
            std::fprintf(stderr, "no first frame\n");
            return 1;
        }
        firstFrames.push_back(shownMs);
    }
    run(facade.dispose());

    QProcess bare;
    bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bare.start(QUENLO_BARE_CLIENT, {clip, QString::number(kFirstFrameRounds)});
    if (!bare.waitForFinished(120000) || bare.exitCode() != 0) {
        std::fprintf(stderr, "the bare client failed\n");
        return 1;
    }
    std::vector<double> bareFrames;
    for (const QString& line : QString::fromUtf8(bare.readAllStandardOutput()).split('\n'))
        if (!line.isEmpty()) bareFrames.push_back(line.toDouble());

    std::printf("better of %d rounds each\n", kPlaybackRounds);
    std::printf("1080p 30 fps for %.1f s        %14s %14s\n", kPlaySeconds, "our view",
                "mpv --vo=gpu");
    std::printf("frames dropped (output)        %14lld %14lld\n", (long long)ours.dropped,
                (long long)theirs.dropped);
    std::printf("frames dropped (decoder)       %14lld %14lld\n", (long long)ours.decoderDropped,
                (long long)theirs.decoderDropped);
    std::printf("process CPU time               %12.2f s %12.2f s\n", ours.cpu, theirs.cpu);
    const std::int64_t ourDrops = ours.dropped + ours.decoderDropped;
    const std::int64_t theirDrops = theirs.dropped + theirs.decoderDropped;
    std::printf("drops: goal no more than mpv's: %s\n", ourDrops <= theirDrops ? "met" : "not met");
    const double cpuRatio = ours.cpu / theirs.cpu;
    std::printf("CPU ratio %.2f (goal: at most 1.30) %s\n", cpuRatio,
                cpuRatio <= 1.3 ? "met" : "not met");
    const double a = median(firstFrames), b = median(bareFrames);
    std::printf(
        "open to first frame shown, warm engine: ours median %.1f ms, bare libmpv client "
        "median %.1f ms over %d rounds\n",
        a, b, kFirstFrameRounds);
    std::printf("ratio %.2f (goal: at most 1.10) %s\n", a / b, a / b <= 1.1 ? "met" : "not met");
    return 0;
}
