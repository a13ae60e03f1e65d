// Starts the app on the offscreen platform, each time in a fresh home folder, alternating with a
// bare Qt Widgets program that shows one window (cold_start_bare_window, same platform, same run),
// and judges the time from process start to the first frame of the splash page and of the main
// page against the bare window's first frame, and the resident memory once idle on the main page.
// The main page cannot come before the splash's own hold, so its goal is the hold plus 1.5 times
// the bare window.
#include "bench_verdicts.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kWarmups = 1;
constexpr int kRounds = 5;
// The splash page stays up at least this long (its own minimum show time).
constexpr double kSplashHoldMs = 1200;
constexpr double kBound = 1.5;

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

struct Run {
    double splashMs = -1;
    double mainMs = -1;
    double rssMb = -1;
    double bareMs = -1;
};

// Runs one program in a fresh home and reads its "<name> <value>" report lines into `run`.
// The platform both programs start on: QUENLO_COLD_START_PLATFORM (e.g. "xcb" under a virtual
// display, where both open the same display), else Qt's offscreen platform.
QString platform() {
    const QString asked = qEnvironmentVariable("QUENLO_COLD_START_PLATFORM");
    return asked.isEmpty() ? QStringLiteral("offscreen") : asked;
}

bool runOnce(const QString& program, Run& run) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform());
    env.insert(QStringLiteral("QUENLO_STARTUP_REPORT"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double started = monotonicMs();
    process.start(program, {});
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "cold_start: %s did not finish within 20 s\n", qPrintable(program));
        return false;
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2) continue;
        const double value = parts[1].toDouble();
        if (parts[0] == "splash_frame_ms") run.splashMs = value - started;
        if (parts[0] == "main_frame_ms") run.mainMs = value - started;
        if (parts[0] == "idle_rss_kb") run.rssMb = value / 1024.0;
        if (parts[0] == "first_frame_ms") run.bareMs = value - started;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    using quenlo::bench::describe;
    using quenlo::bench::spreadOf;
    using quenlo::bench::Verdicts;
    Verdicts verdicts("cold_start_bench");
    std::vector<double> splash, main, rss, bare;
    bool failed = false;
    const auto app = [&](bool keep) {
        Run run;
        if (!runOnce(QStringLiteral(QUENLO_PROGRAM), run) || run.splashMs < 0 || run.mainMs < 0 ||
            run.rssMb < 0)
            failed = true;
        if (keep) {
            splash.push_back(run.splashMs);
            main.push_back(run.mainMs);
            rss.push_back(run.rssMb);
        }
        return 0.0;
    };
    const auto window = [&](bool keep) {
        Run run;
        if (!runOnce(QStringLiteral(QUENLO_BARE_WINDOW), run) || run.bareMs < 0) failed = true;
        if (keep) bare.push_back(run.bareMs);
        return 0.0;
    };
    for (int i = 0; i < kWarmups; ++i) {
        app(false);
        window(false);
    }
    quenlo::bench::alternate(
        0, kRounds, [&] { return app(true); }, [&] { return window(true); });
    if (failed) return verdicts.couldNotRun("a run gave no figures");

    const auto s = spreadOf(splash), m = spreadOf(main), r = spreadOf(rss), b = spreadOf(bare);
    std::printf("cold start, median of %d alternating rounds (%s), spread in brackets\n", kRounds,
                qPrintable(platform()));
    std::printf("  bare window's first frame: %s\n", describe(b, "ms").c_str());
    std::printf("  first splash frame:        %s\n", describe(s, "ms").c_str());
    std::printf("  main page drawn:           %s (the splash holds %.0f ms)\n",
                describe(m, "ms").c_str(), kSplashHoldMs);
    std::printf("  resident when idle:        %s\n", describe(r, "MB").c_str());
    verdicts.ratio("cold_start_splash_frame", s.median, describe(s, "ms"), b.median,
                   describe(b, "ms") + " bare window", Verdicts::Op::AtMost, kBound);
    verdicts.absolute("cold_start_main_page", m.median, describe(m, "ms"), Verdicts::Op::AtMost,
                      kSplashHoldMs + kBound * b.median, "ms (the hold + 1.5x the bare window)");
    verdicts.absolute("cold_start_idle_memory", r.median, describe(r, "MB"), Verdicts::Op::AtMost,
                      150, "MB");
    return verdicts.finish();
}
