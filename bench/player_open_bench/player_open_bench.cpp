// Opens a local 3 s clip again and again in one player (null audio and video outputs) and times
// each open until the player reports playing with a position, alternating with a bare libmpv
// client in the same process (a warm engine of its own, the same outputs, loadfile until the first
// playback position): like with like, both warm. Every open starts from the same state on both
// sides: the engine stopped and idle, and the other side's engine too, so that neither open runs
// beside a clip still playing or while its own engine winds the last one down. The goal: at most
// 1.1x the bare client. For
// reference it prints, without a goal, a new player per open (engine start included) and the mpv
// command line (`mpv --vo=null --ao=null --frames=1`, a whole process, installed when missing).
#include "bench_support.h"
#include "bench_verdicts.h"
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

#include <mpv/client.h>
#include <unistd.h>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

using namespace quenlo::player;
using namespace quenlo::bench;

namespace {

constexpr int kRounds = 31;
constexpr int kBoundMs = 20000;
// How long both engines rest, stopped, before each open.
constexpr int kRestMs = 100;

// The peer: libmpv's client API alone, one warm engine, as a plain client would use it.
class BareClient {
public:
    BareClient() : m_mpv(mpv_create()) {
        if (!m_mpv) return;
        mpv_set_option_string(m_mpv, "vo", "null");
        mpv_set_option_string(m_mpv, "ao", "null");
        mpv_set_option_string(m_mpv, "vid", "auto");
        if (mpv_initialize(m_mpv) < 0) {
            mpv_terminate_destroy(m_mpv);
            m_mpv = nullptr;
            return;
        }
        mpv_observe_property(m_mpv, 1, "time-pos", MPV_FORMAT_DOUBLE);
    }
    ~BareClient() {
        if (m_mpv) mpv_terminate_destroy(m_mpv);
    }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool ready() const { return m_mpv != nullptr; }

    // Milliseconds from loadfile to the first position after 0; -1 on a failure or time-out.
    double openMs(const QString& clip) {
        const QByteArray path = clip.toUtf8();
        QElapsedTimer timer;
        timer.start();
        const char* command[] = {"loadfile", path.constData(), nullptr};
        if (mpv_command(m_mpv, command) < 0) return -1;
        bool loaded = false;
        while (timer.elapsed() < kBoundMs) {
            mpv_event* event = mpv_wait_event(m_mpv, 1.0);
            if (event->event_id == MPV_EVENT_START_FILE) loaded = true;
            if (event->event_id == MPV_EVENT_END_FILE && loaded) {
                const auto* end = static_cast<mpv_event_end_file*>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR) return -1;
            }
            if (loaded && event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                const auto* change = static_cast<mpv_event_property*>(event->data);
                if (change->format == MPV_FORMAT_DOUBLE && *static_cast<double*>(change->data) > 0)
                    return double(timer.nsecsElapsed()) / 1e6;
            }
        }
        return -1;
    }

    // Stops what plays and waits until the engine is idle, its events read; false on a time-out.
    bool stop() {
        const char* command[] = {"stop", nullptr};
        if (mpv_command(m_mpv, command) < 0) return false;
        return waitIdle(m_mpv, [this] {
            while (mpv_wait_event(m_mpv, 0)->event_id != MPV_EVENT_NONE) {
            }
        });
    }

    mpv_handle* handle() const { return m_mpv; }

    // Waits until the engine says it is idle, `drain` reading what it sends meanwhile.
    static bool waitIdle(mpv_handle* mpv, const std::function<void()>& drain) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kBoundMs) {
            drain();
            int idle = 0;
            if (mpv_get_property(mpv, "idle-active", MPV_FORMAT_FLAG, &idle) >= 0 && idle)
                return true;
            usleep(1000);
        }
        return false;
    }

private:
    mpv_handle* m_mpv;
};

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
        return Verdicts("player_open_bench").couldNotRun("ffmpeg could not make the clip");
    }

    initPlayerNativeOnce();
    BenchTexts texts;
    PlayerConfig config = videoPlayerConfig(texts);
    PlayerFacade facade(config);
    auto* player = static_cast<Player*>(facade.platformPlayer().get());
    if (!run(facade.setOption("ao", "null")) || !run(facade.setOption("vo", "null")) ||
        !run(player->setProperty("vid", "auto"))) {
        return Verdicts("player_open_bench").couldNotRun("the player refused its outputs");
    }

    Verdicts verdicts("player_open_bench");
    BareClient bare;
    if (!bare.ready()) return verdicts.couldNotRun("the bare libmpv client did not start");
    mpv_handle* ourEngine = nullptr;
    if (!run([&]() -> QCoro::Task<> { ourEngine = co_await player->handle(); }()) || !ourEngine)
        return verdicts.couldNotRun("the player gave no engine");
    // Both engines stopped and idle before each open, ours through the player as an app stops it.
    bool failed = false;
    const auto bothStopped = [&] {
        failed = failed || !run(facade.stop()) ||
                 !BareClient::waitIdle(ourEngine, [] { QCoreApplication::processEvents(); }) ||
                 !bare.stop();
        // The engines wind a stopped file down on their own threads after they say they are
        // idle: both rest alike, so that no open meets its own engine still busy with the last.
        QElapsedTimer rest;
        rest.start();
        while (rest.elapsed() < kRestMs) {
            QCoreApplication::processEvents();
            while (mpv_wait_event(bare.handle(), 0)->event_id != MPV_EVENT_NONE) {
            }
            usleep(1000);
        }
    };
    const auto oursOpen = [&] {
        bothStopped();
        QElapsedTimer timer;
        timer.start();
        // Our side sleeps between events as the app's loop does; the bare client sleeps in
        // mpv_wait_event.
        if (!runSleeping(facade.open(initMedia(clip))) || !runSleeping(facade.play()) ||
            !waitSleeping(
                [&] { return facade.state().playing && facade.state().position.count() > 0; })) {
            failed = true;
            return -1.0;
        }
        return double(timer.nsecsElapsed()) / 1e6;
    };
    const auto bareOpen = [&] {
        bothStopped();
        const double ms = bare.openMs(clip);
        failed = failed || ms < 0;
        return ms;
    };
    const auto pair = alternate(2, kRounds, oursOpen, bareOpen);
    if (failed) return verdicts.couldNotRun("an open did not reach a playback position");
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
            return verdicts.couldNotRun("a new player did not open");
        if (!waitUntil([&] { return f.state().playing && f.state().position.count() > 0; }))
            return verdicts.couldNotRun("a new player did not start playing");
        fresh.push_back(double(timer.nsecsElapsed()) / 1e6);
        run(f.dispose());
    }

    std::vector<double> theirs;
    if (ensureMpvCommandLine()) {
        for (int i = 0; i < kRounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (!runProgram(
                    "mpv",
                    {"--no-config", "--really-quiet", "--vo=null", "--ao=null", "--frames=1", clip},
                    kBoundMs))
                break;
            theirs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }

    const auto ours = spreadOf(pair.ours), peer = spreadOf(pair.peer);
    const auto printRounds = [](const char* side, const std::vector<double>& figures) {
        std::printf("  %s rounds (ms):", side);
        for (double f : figures) std::printf(" %.1f", f);
        std::printf("\n");
    };
    printRounds("our player", pair.ours);
    printRounds("bare client", pair.peer);
    std::printf(
        "open to playing with a position, median of %d alternating opens, both warm, each from "
        "both engines stopped and idle\n",
        kRounds);
    std::printf("  our player:               %s\n", describe(ours, "ms").c_str());
    std::printf("  bare libmpv client:       %s\n", describe(peer, "ms").c_str());
    std::printf("  (new player each time, engine start included: %s)\n",
                describe(spreadOf(fresh), "ms").c_str());
    if (!theirs.empty())
        std::printf("  (mpv command line, a whole process: %s)\n",
                    describe(spreadOf(theirs), "ms").c_str());
    verdicts.ratio("player_open", ours.median, describe(ours, "ms"), peer.median,
                   describe(peer, "ms") + " bare libmpv client", Verdicts::Op::AtMost, 1.1);
    return verdicts.finish();
}
