// Starts the app several times on the offscreen platform, each in a fresh home folder, and prints
// the median time from the program's start to the first frame of the splash page and of the main
// page, and the resident memory once it has stood idle on the main page.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

struct Run {
    double splashMs = -1;
    double mainMs = -1;
    double rssMb = -1;
};

bool runOnce(Run& run) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUENLO_STARTUP_REPORT"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double started = monotonicMs();
    app.start(QStringLiteral(QUENLO_PROGRAM), {});
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished();
        std::fprintf(stderr, "cold_start: the app did not finish within 20 s\n");
        return false;
    }
    for (const QByteArray& line : app.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2) continue;
        const double value = parts[1].toDouble();
        if (parts[0] == "splash_frame_ms") run.splashMs = value - started;
        if (parts[0] == "main_frame_ms") run.mainMs = value - started;
        if (parts[0] == "idle_rss_kb") run.rssMb = value / 1024.0;
    }
    return run.splashMs >= 0 && run.mainMs >= 0 && run.rssMb >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    constexpr int kRuns = 5;
    std::vector<double> splash, main, rss;
    for (int i = 0; i < kRuns; ++i) {
        Run run;
        if (!runOnce(run)) {
            std::fprintf(stderr, "cold_start: run %d gave no figures\n", i + 1);
            return 1;
        }
        splash.push_back(run.splashMs);
        main.push_back(run.mainMs);
        rss.push_back(run.rssMb);
    }
    std::printf("cold start, median of %d runs (offscreen)\n", kRuns);
    std::printf("  first splash frame: %8.1f ms   (goal <= 300 ms)\n", median(splash));
    std::printf("  main page drawn:    %8.1f ms   (goal <= 1300 ms; the splash holds 1200 ms)\n",
                median(main));
    std::printf("  resident when idle: %8.1f MB   (goal <= 150 MB)\n", median(rss));
    return 0;
}
