// Under a virtual X display (it starts its own with xvfb-run), plays a 1080p 30 fps clip for 10 s
// through our video view on the picture path the app takes on this display (a QOpenGLWidget
// composed by Qt where a graphics device draws GL; libmpv's software renderer painted by QPainter
// where a software rasterizer does, as under Xvfb with Mesa) and through `mpv --vo=gpu` on the
// same display, each as a whole process from start to exit, in rotating rounds; compares frames
// dropped and process CPU time. Two more processes run in the same rotation for figures that are
// no goal: our view on the other path, and Qt's composition alone (a window of the same size
// holding a QOpenGLWidget that is only cleared, 30 times a second, for as long): what Qt spends on
// a QOpenGLWidget's frames whatever is drawn in them. Then times open to the first frame shown, in
// one warm engine each, against a bare libmpv C client over the same render API path, in
// alternating rounds. Medians count. Installs the mpv command line first when it is missing.
// Exit status: 0 all goals met, 1 a goal missed, 2 the benchmark could not run.
#include "bench_support.h"
#include "bench_verdicts.h"
#include "player/media.h"
#include "player/mpv_bindings.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/player_facade.h"
#include "player/video_controller.h"
#include "player/video_output.h"
#include "player/view/video_view.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

using namespace quenlo::player;
using namespace quenlo::bench;

namespace {

constexpr int kPlaybackRounds = 5;
constexpr int kFirstFrameRounds = 9;
constexpr double kPlaySeconds = 9.8;
constexpr double kCpuBound = 1.3;
constexpr double kFirstFrameBound = 1.1;

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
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
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit) return kCouldNotRun;
    return p.exitCode();
}

// Runs the event loop as the app's own loop does (sleeping while nothing happens) until `done`
// holds; false when the bound ran out first. The playing process counts its CPU time: no spin.
bool idleWaitUntil(const std::function<bool()>& done, int boundMs = 20000) {
    const QDeadlineTimer deadline(boundMs);
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs a task to its end the same way; false on failure (printed) or when the bound ran out.
bool idleRun(QCoro::Task<> task) {
    auto outcome = std::make_shared<std::pair<bool, bool>>(false, false);  // done, failed
    auto running = [](QCoro::Task<> task,
                      std::shared_ptr<std::pair<bool, bool>> outcome) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "command failed: %s\n", e.what());
            outcome->second = true;
        }
        outcome->first = true;
    }(std::move(task), outcome);
    return idleWaitUntil([&] { return outcome->first; }) && !outcome->second;
}

VideoOutputPath otherPath(VideoOutputPath path) {
    return path == VideoOutputPath::OpenGl ? VideoOutputPath::Software : VideoOutputPath::OpenGl;
}

const char* pathName(VideoOutputPath path) {
    return path == VideoOutputPath::OpenGl ? "OpenGL" : "software";
}

struct Playback {
    double dropped = 0;  // output and decoder drops together
    double frames = 0;   // frames drawn, where the process reports them
    double cpu = 0;
};

// A player with our video output in a window of 1920x1080, as the app's pages make it.
struct OurPlayer {
    BenchTexts texts;
    std::shared_ptr<VideoOutputManager> manager =
        std::make_shared<VideoOutputManager>(libmpvPath());
    PlayerFacade facade{videoPlayerConfig(texts)};
    VideoControllerHost host;
    mpv_handle* handle = nullptr;
    std::unique_ptr<view::VideoView> view;

    bool start() {
        if (!idleRun(facade.setOption("ao", "null"))) return false;
        initVideoControllerHost(host, facade, manager);
        if (!idleRun([](PlayerFacade& f, mpv_handle*& h) -> QCoro::Task<> {
                h = co_await f.handle();
            }(facade, handle)))
            return false;
        view =
            std::make_unique<view::VideoView>(manager->outputFor(handle), *facade.platformPlayer());
        view->resize(1920, 1080);
        view->show();
        if (!idleWaitUntil([&] { return host.controllerReady().isCompleted(); }) ||
            !host.controllerReady().succeeded()) {
            std::fprintf(stderr, "no video output\n");
            return false;
        }
        return true;
    }
    bool unloaded() const { return view->output()->engineVideoSize().isEmpty(); }
    ~OurPlayer() {
        run(facade.dispose());
        view.reset();
    }
};

// The playing process (QUENLO_BENCH_PLAY=<clip>): our player plays the clip to kPlaySeconds in
// the program's own event loop, prints "DROPS <output> <decoder>" and "FRAMES <drawn>" and exits.
// On the path the app takes here, or on the other one when QUENLO_BENCH_OTHER_PATH is set.
int playChild(int argc, char** argv, const QString& clip) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    initPlayerNativeOnce();
    OurPlayer ours;
    const bool other = std::getenv("QUENLO_BENCH_OTHER_PATH") != nullptr;
    const VideoOutputPath wanted = other ? otherPath(ours.manager->path()) : ours.manager->path();
    if (wanted == VideoOutputPath::OpenGl && !VideoOutputManager::openGlAvailable()) {
        std::fprintf(stderr, "no OpenGL context here\n");
        return kCouldNotRun;
    }
    ours.manager->setPath(wanted);
    if (!ours.start()) return kCouldNotRun;
    if (ours.view->path() != wanted) {
        std::fprintf(stderr, "the view took another path than the one asked\n");
        return kCouldNotRun;
    }
    Subscription reached = ours.facade.streams().position.listen([](const Duration& position) {
        if (position.count() >= kPlaySeconds * 1e6) QCoreApplication::quit();
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(1); });
    if (!idleRun(ours.facade.open(initMedia(clip))) || !idleRun(ours.facade.play()))
        return kCouldNotRun;
    if (app.exec() != 0) {
        std::fprintf(stderr, "our playback did not reach %.1f s\n", kPlaySeconds);
        return kCouldNotRun;
    }
    MpvBindings mpv(libmpvPath());
    auto count = [&](const char* name) {
        return mpv.getPropertyString(ours.handle, name).value_or("0").toLongLong();
    };
    std::printf("DROPS %lld %lld\n", count("frame-drop-count"), count("decoder-frame-drop-count"));
    std::printf("FRAMES %lld\n", static_cast<long long>(ours.view->output()->framesRendered()));
    std::fflush(stdout);
    return 0;
}

// A QOpenGLWidget that only clears its frame, to a shade that changes from frame to frame.
class ClearedGlWidget : public QOpenGLWidget {
public:
    int frames = 0;

protected:
    void paintGL() override {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, float(frames++ % 30) / 30, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
};

// The composing process (QUENLO_BENCH_COMPOSE=1): a window of 1920x1080 filled by a QOpenGLWidget
// as the video view fills a page, asked for a frame 30 times a second for kPlaySeconds, no video
// and no engine; prints "DROPS 0 0" and "FRAMES <drawn>" and exits.
int composeChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* surface = new ClearedGlWidget;
    layout->addWidget(surface);
    window.resize(1920, 1080);
    window.show();
    QTimer frameTimer;
    frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer, &QTimer::timeout, surface, [surface] { surface->update(); });
    frameTimer.start(1000 / 30);
    QTimer::singleShot(int(kPlaySeconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    std::printf("DROPS 0 0\nFRAMES %d\n", surface->frames);
    std::fflush(stdout);
    return 0;
}

// Reads the "DROPS <output> <decoder>" line of a process and its "FRAMES <drawn>" line if any.
bool readDrops(const QString& output, Playback& out) {
    bool found = false;
    for (const QString& line : output.split('\n')) {
        const QStringList words = line.trimmed().split(' ');
        if (words.size() == 3 && words[0] == "DROPS") {
            out.dropped = words[1].toDouble() + words[2].toDouble();
            found = true;
        } else if (words.size() == 2 && words[0] == "FRAMES") {
            out.frames = words[1].toDouble();
        }
    }
    return found;
}

// One whole process from start to exit: its CPU time, its drops and the frames it drew.
bool playbackRound(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   bool dropsOnError, Playback& out) {
    const double before = childCpuSeconds();
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(90000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
        return false;
    }
    out.cpu = childCpuSeconds() - before;
    return readDrops(
        QString::fromUtf8(dropsOnError ? p.readAllStandardError() : p.readAllStandardOutput()),
        out);
}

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

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QUENLO_BENCH_UNDER_XVFB")) return underXvfb(argv);
    if (const char* clip = std::getenv("QUENLO_BENCH_PLAY"))
        return playChild(argc, argv, QString::fromLocal8Bit(clip));
    if (std::getenv("QUENLO_BENCH_COMPOSE")) return composeChild(argc, argv);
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
        return kCouldNotRun;
    }
    if (!ensureMpvCommandLine()) {
        std::fprintf(stderr, "the mpv command line is not available\n");
        return kCouldNotRun;
    }
    const QString script = dir.filePath("drops.lua");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return kCouldNotRun;
    f.write(QString::fromLatin1(kDropScript).arg(kPlaySeconds).toUtf8());
    f.close();

    // The path the app takes on this display, and why.
    const VideoOutputPath ourPath = VideoOutputManager(libmpvPath()).path();
    const QString renderer = VideoOutputManager::openGlRenderer();
    std::printf("our picture path: %s (GL renderer: %s)\n", pathName(ourPath),
                renderer.isEmpty() ? "none" : qPrintable(renderer));
    // The other path and the composition alone both need a GL context (the app takes OpenGL
    // only where one can be made).
    const bool otherRuns = VideoOutputManager::openGlAvailable();

    // Playback for 10 s, ours, mpv's, ours on the other path and Qt's composition alone in turn,
    // each a whole process from start to exit.
    QProcessEnvironment playEnv = QProcessEnvironment::systemEnvironment();
    playEnv.insert("QUENLO_BENCH_PLAY", clip);
    QProcessEnvironment otherEnv = playEnv;
    otherEnv.insert("QUENLO_BENCH_OTHER_PATH", "1");
    QProcessEnvironment composeEnv = QProcessEnvironment::systemEnvironment();
    composeEnv.insert("QUENLO_BENCH_COMPOSE", "1");
    const QProcessEnvironment mpvEnv = QProcessEnvironment::systemEnvironment();
    // --gpu-sw: under the virtual display only Mesa's software OpenGL is there, which mpv's
    // context probing otherwise passes over.
    const QStringList mpvArgs{"--no-config",
                              "--vo=gpu",
                              "--gpu-sw",
                              "--ao=null",
                              "--geometry=1920x1080",
                              "--no-border",
                              "--msg-level=all=error",
                              "--script=" + script,
                              clip};
    // The side that goes first rotates from round to round.
    Verdicts verdicts("video_output_bench");
    std::vector<double> ourDrops, theirDrops, otherDrops, composeDrops;
    std::vector<double> ourFrames, otherFrames, composeFrames;
    bool failed = false;
    // One round of a side: its process's CPU time; its drops and frames drawn are kept.
    const auto side = [&](const char* name, const QString& program, const QStringList& args,
                          const QProcessEnvironment& env, bool dropsOnError,
                          std::vector<double>& drops, std::vector<double>* frames) {
        return [&, name, program, args, env, dropsOnError, frames] {
            Playback round;
            if (failed || !playbackRound(program, args, env, dropsOnError, round)) {
                failed = true;
                return 0.0;
            }
            std::printf("%-9s %.2f s CPU, %g dropped", name, round.cpu, round.dropped);
            if (frames) std::printf(", %g frames drawn", round.frames);
            std::printf("\n");
            std::fflush(stdout);
            drops.push_back(round.dropped);
            if (frames) frames->push_back(round.frames);
            return round.cpu;
        };
    };
    const QString self = QString::fromLocal8Bit(argv[0]);
    std::vector<std::function<double()>> sides{
        side("ours:", self, {}, playEnv, false, ourDrops, &ourFrames),
        side("mpv:", "mpv", mpvArgs, mpvEnv, true, theirDrops, nullptr)};
    if (otherRuns) {
        sides.push_back(side("other:", self, {}, otherEnv, false, otherDrops, &otherFrames));
        sides.push_back(
            side("compose:", self, {}, composeEnv, false, composeDrops, &composeFrames));
    }
    const std::vector<std::vector<double>> cpu = rotate(0, kPlaybackRounds, sides);
    if (failed) return verdicts.couldNotRun("a playing process did not report its drops");

    // Open to the first frame shown, warm engines, a round of ours and one of the bare client's
    // in turn (it runs a round per line it reads). As the bare client does, a round takes the
    // time the first frame of the new file was drawn (rendered with the picture ready, not
    // covered black, and composed on the window), and ends once the engine has reported that
    // file's size.
    initPlayerNativeOnce();
    OurPlayer ours;
    if (!ours.start()) return kCouldNotRun;
    std::printf("first frames on the %s path\n", pathName(ours.view->path()));
    QProcess bare;
    bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bare.start(QUENLO_BARE_CLIENT, {clip});
    if (!bare.waitForStarted(10000)) {
        std::fprintf(stderr, "the bare client did not start\n");
        return kCouldNotRun;
    }
    view::VideoView& view = *ours.view;
    const auto ourRound = [&]() -> double {
        if (failed || !run(ours.facade.stop()) ||
            !waitUntil([&] { return ours.unloaded() && !view.pictureReady(); })) {
            failed = true;
            return 0;
        }
        QElapsedTimer timer;
        timer.start();
        const std::int64_t before = view.output()->framesRendered();
        double shownMs = -1;
        // Polled after each turn of the loop: a frame counted here has been composed and swapped.
        auto noteShown = [&] {
            if (shownMs < 0 && view.pictureReady() && view.output()->framesRendered() > before)
                shownMs = double(timer.nsecsElapsed()) / 1e6;
        };
        if (!run(ours.facade.open(initMedia(clip))) || !waitUntil([&] {
                noteShown();
                return shownMs >= 0 && !ours.unloaded();
            })) {
            failed = true;
            return 0;
        }
        return shownMs;
    };
    const auto bareRound = [&]() -> double {
        bare.write("\n");
        if (failed || !bare.waitForReadyRead(60000) || !bare.canReadLine()) {
            failed = true;
            return 0;
        }
        return QString::fromUtf8(bare.readLine()).trimmed().toDouble();
    };
    const PairedRounds first = alternate(1, kFirstFrameRounds, ourRound, bareRound);
    if (failed) return verdicts.couldNotRun("no first frame, or the bare client failed");
    const std::vector<double>& firstFrames = first.ours;
    const std::vector<double>& bareFrames = first.peer;
    bare.closeWriteChannel();
    if (!bare.waitForFinished(20000) || bare.exitCode() != 0) {
        std::fprintf(stderr, "the bare client failed\n");
        return kCouldNotRun;
    }

    std::printf(
        "1080p 30 fps for %.1f s, whole processes, %d rotating rounds; open to the first "
        "frame shown with warm engines, %d alternating rounds\n",
        kPlaySeconds, kPlaybackRounds, kFirstFrameRounds);
    const Spread ourCpu = spreadOf(cpu[0]), theirCpu = spreadOf(cpu[1]);
    // Figures beside the goals: the frames each of our processes drew (the clip has 30 a second),
    // the other path's CPU, and what Qt's composition of a QOpenGLWidget costs by itself.
    std::printf("drawn in %.1f s: ours (%s) %s", kPlaySeconds, pathName(ourPath),
                describe(spreadOf(ourFrames), "frames", 0).c_str());
    if (otherRuns) {
        std::printf(", %s path %s, composition alone %s", pathName(otherPath(ourPath)),
                    describe(spreadOf(otherFrames), "frames", 0).c_str(),
                    describe(spreadOf(composeFrames), "frames", 0).c_str());
        const Spread otherCpu = spreadOf(cpu[2]), composeCpu = spreadOf(cpu[3]);
        const auto share = [&](const Spread& s) {
            return theirCpu.median > 0 ? s.median / theirCpu.median : 0;
        };
        std::printf(
            "\nfigure %s-path-cpu: %s = %.2fx mpv's (no goal: the path the app does not take "
            "here, %s dropped)\n",
            ourPath == VideoOutputPath::OpenGl ? "software" : "opengl",
            describe(otherCpu, "s", 2).c_str(), share(otherCpu),
            describe(spreadOf(otherDrops), "frames", 0).c_str());
        std::printf(
            "figure composition-alone-cpu: %s = %.2fx mpv's (no goal: Qt composing a cleared "
            "QOpenGLWidget of 1920x1080 at 30 fps, no video)",
            describe(composeCpu, "s", 2).c_str(), share(composeCpu));
    }
    std::printf("\n");
    const Spread ourFirst = spreadOf(firstFrames), bareFirst = spreadOf(bareFrames);
    const Spread ourDropped = spreadOf(ourDrops), theirDropped = spreadOf(theirDrops);
    verdicts.absolute(
        "frames-dropped-beyond-mpv", ourDropped.median - theirDropped.median,
        describe(ourDropped, "frames", 0) + " vs mpv's " + describe(theirDropped, "frames", 0),
        Verdicts::Op::AtMost, 0, "frames");
    verdicts.ratio("cpu", ourCpu.median,
                   describe(ourCpu, "s", 2) + " (" + pathName(ourPath) + " path)", theirCpu.median,
                   describe(theirCpu, "s", 2), Verdicts::Op::AtMost, kCpuBound);
    verdicts.ratio("first-frame", ourFirst.median, describe(ourFirst, "ms"), bareFirst.median,
                   describe(bareFirst, "ms"), Verdicts::Op::AtMost, kFirstFrameBound);
    return verdicts.finish();
}
