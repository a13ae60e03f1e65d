// Prints the app's resident memory after use: ten repeats of the video road (the figure after
// each, the app idle on the detail page, and again once both of its runs have ended), then every
// other end-to-end road once but the audio-book road, then a new start idle on its main page for
// two seconds. Beside each resident figure: its anonymous and file-backed parts, the allocator's
// bytes in use and held free, and the players, widgets and windows still alive. Ends with one
// verdict line per goal, at most 200 MB idle after use (the OpenGL driver's mapped files reported
// apart), and no growth over repeats 2 to 10 beyond a
// few MB (the first repeat loads the libraries, fonts and caches that stay), and exits 1 when one
// is missed.
//
// QUENLO_ROAD_MEMORY_TRIM=1 hands the allocator's free memory back to the system (malloc_trim)
// after each repeat and prints the figure after it too: what it gives back was freed memory
// kept by the allocator, not a leak. QUENLO_ROAD_MEMORY_REPEATS sets the number of repeats;
// QUENLO_ROAD_MEMORY_SMAPS names a folder that gets a copy of /proc/self/smaps after each repeat
// and at the idle figure.
#include "e2e/roads.h"

#include "bench_verdicts.h"

#include "app/app_paths.h"
#include "app/shell/startup_report.h"
#include "player/player.h"

#include <QApplication>
#include <QFile>

#include <QWindow>
#include <cstdlib>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numeric>
#include <vector>

namespace quenlo::e2e {
namespace {

// The goals.
constexpr double kIdleGoalMb = 200;
constexpr double kRepeatMarginMb = 8;

struct Figures {
    double residentMb = 0;
    double anonymousMb = 0;
    double fileMb = 0;      // resident, not anonymous: mapped files and shared memory
    double heapUsedMb = 0;  // the allocator's bytes in use
    double heapFreeMb = 0;  // held by the allocator, free
    double glDriverMb = 0;  // resident in the mapped files of the OpenGL driver (reported apart)
};

// Whether a mapped file belongs to the OpenGL driver stack (Mesa's drivers and their LLVM).
bool isGlDriverFile(const QByteArray& path) {
    static const char* const kParts[] = {"/dri/",  "libLLVM",   "libgallium", "libGLX",
                                         "libEGL", "libGL.so",  "libglapi",   "libgbm",
                                         "libdrm", "libvulkan", "libOpenGL"};
    return std::any_of(std::begin(kParts), std::end(kParts),
                       [&](const char* part) { return path.contains(part); });
}

double glDriverResidentMb() {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return 0;
    double kib = 0;
    bool inDriver = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.contains('-')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            inDriver = parts.size() >= 6 && isGlDriverFile(parts[5]);
        } else if (inDriver && line.startsWith("Rss:")) {
            kib += line.mid(4).trimmed().split(' ').value(0).toDouble();
        }
    }
    return kib / 1024.0;
}

double mb(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

Figures measure() {
    Figures f;
    f.residentMb = double(app::StartupReport::residentKb()) / 1024.0;
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly))
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Anonymous:"))
                f.anonymousMb = line.mid(10).trimmed().split(' ').value(0).toDouble() / 1024.0;
    f.fileMb = f.residentMb - f.anonymousMb;
    const struct mallinfo2 info = mallinfo2();
    f.heapUsedMb = mb(double(info.uordblks) + double(info.hblkhd));
    f.heapFreeMb = mb(double(info.fordblks));
    f.glDriverMb = glDriverResidentMb();
    return f;
}

void print(const char* step, const Figures& f) {
    std::printf(
        "  %-44s %7.1f  (anon %6.1f, file %5.1f of which GL driver %5.1f, heap used %6.1f, heap "
        "free %5.1f)\n",
        step, f.residentMb, f.anonymousMb, f.fileMb, f.glDriverMb, f.heapUsedMb, f.heapFreeMb);
    std::fflush(stdout);
}

void printAlive() {
    std::printf("  %-44s players %d, widgets %d, windows %d\n",
                "  alive after both runs:", player::Player::liveCount(),
                int(QApplication::allWidgets().size()), int(QGuiApplication::allWindows().size()));
    std::fflush(stdout);
}

void copyMappings(const QString& step) {
    const QString folder = qEnvironmentVariable("QUENLO_ROAD_MEMORY_SMAPS");
    if (folder.isEmpty()) return;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QFile copy(QStringLiteral("%1/%2.txt").arg(folder, step));
    if (smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
        copy.write(smaps.readAll());
}

int repeats() {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("QUENLO_ROAD_MEMORY_REPEATS", &ok);
    return ok && asked > 0 ? asked : 10;
}

TEST(RoadMemory, AfterUse) {
    RoadScreens screens(QStringLiteral("memory"));
    const bool trim = qEnvironmentVariableIntValue("QUENLO_ROAD_MEMORY_TRIM") == 1;
    std::printf("resident memory, MB (goal <= %.0f idle after use, repeats 2..%d grow <= %.0f)%s\n",
                kIdleGoalMb, repeats(), kRepeatMarginMb,
                trim ? ", malloc_trim after each repeat" : "");
    std::vector<double> perRepeat;
    for (int repeat = 1; repeat <= repeats(); ++repeat) {
        // Every repeat walks the road as a first use does: the records of the one before (the
        // episode watched, its position) would have it resume where that one stopped.
        for (const char* tail : {"", "-wal", "-shm"})
            QFile::remove(app::recordsDatabasePath() + QLatin1String(tail));
        char step[64];
        ASSERT_NO_FATAL_FAILURE(videoRoad(screens, [&](AppSession&) {
            settle(1000);
            std::snprintf(step, sizeof step, "video road, repeat %2d, on the detail page:", repeat);
            const Figures f = measure();
            perRepeat.push_back(f.residentMb);
            print(step, f);
        }));
        settle(200);
        print("  after both runs ended:", measure());
        printAlive();
        if (trim) {
            const double started = app::StartupReport::monotonicMs();
            malloc_trim(0);
            const double took = app::StartupReport::monotonicMs() - started;
            char trimmed[64];
            std::snprintf(trimmed, sizeof trimmed, "  after malloc_trim (%.1f ms):", took);
            print(trimmed, measure());
        }
        copyMappings(QStringLiteral("repeat-%1").arg(repeat, 2, 10, QLatin1Char('0')));
    }
    ASSERT_NO_FATAL_FAILURE(settingsRoad(screens));
    ASSERT_NO_FATAL_FAILURE(badInputRoad(screens));
    ASSERT_NO_FATAL_FAILURE(searchRoad(screens));
    ASSERT_NO_FATAL_FAILURE(driveRoad(screens));
    ASSERT_NO_FATAL_FAILURE(novelRoad(screens));
    ASSERT_NO_FATAL_FAILURE(comicRoad(screens));
    print("after the other roads:", measure());
    printAlive();
    double idle = 0;
    double idleDriver = 0;
    {
        AppSession app(screens);
        ASSERT_NE(app.waitForMainPage(), nullptr);
        settle(2000);
        const Figures f = measure();
        idle = f.residentMb;
        idleDriver = f.glDriverMb;
        print("a new start, idle on the main page:", f);
        copyMappings(QStringLiteral("idle"));
    }

    bench::Verdicts verdicts("road_memory_bench");
    // The OpenGL driver's own mapped files (Mesa and its LLVM) are reported apart: they are the
    // display's, not the app's, and differ from one machine's driver to another's.
    const double own = idle - idleDriver;
    char ownText[96];
    std::snprintf(ownText, sizeof ownText, "%.1f MB (resident %.1f less the GL driver's %.1f)", own,
                  idle, idleDriver);
    verdicts.absolute("road_memory_idle_after_use", own, ownText, bench::Verdicts::Op::AtMost,
                      kIdleGoalMb, "MB");
    // The trend, not one repeat's noise (a few MB either way with the engine's and the GL
    // driver's timing): the mean of the last three repeats against that of repeats 2 to 4.
    if (perRepeat.size() >= 4) {
        const auto mean = [](auto from, auto to) { return std::accumulate(from, to, 0.0) / 3; };
        const double early = mean(perRepeat.begin() + 1, perRepeat.begin() + 4);
        const double late = mean(perRepeat.end() - 3, perRepeat.end());
        const auto [low, high] = std::minmax_element(perRepeat.begin() + 1, perRepeat.end());
        std::printf(
            "repeats 2..%d: mean of the last three %.1f MB against %.1f for repeats 2 to 4, from "
            "%.1f to %.1f in all\n",
            int(perRepeat.size()), late, early, *low, *high);
        char figure[64];
        std::snprintf(figure, sizeof figure, "%+.1f MB", late - early);
        verdicts.absolute("road_memory_repeat_growth", late - early, figure,
                          bench::Verdicts::Op::AtMost, kRepeatMarginMb, "MB");
    }
    // The verdicts are the program's last lines and its exit status: the test framework's own
    // summary would follow them and always end in success, so the program ends here.
    const int status = verdicts.finish();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace
}  // namespace quenlo::e2e
