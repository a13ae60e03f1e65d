// The load of a configuration document as the splash page runs it (JSON text to SourceConfig)
// for 50,000 and 100,000 video sites, one in ten repeating an earlier key. Rounds alternate
// between the two sizes; the figure is the median time of each. Goal: the larger document takes
// at most 2.5x the time of the smaller (linear growth gives 2x, a search per site for a
// duplicate key gives 4x).
#include "bench_support.h"
#include "runtime/config_document.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace quenlo::runtime;
using quenlo::bench::median;

constexpr int kSmall = 50000;
constexpr int kLarge = 100000;
constexpr int kRounds = 9;
constexpr double kGoal = 2.5;

QString documentOf(int sites) {
    QString text = QStringLiteral(R"({"video": {"sites": [)");
    for (int i = 0; i < sites; ++i) {
        const int key = i % 10 == 9 ? i - 5 : i;  // every tenth site repeats an earlier key
        if (i > 0) text += QLatin1Char(',');
        text += QStringLiteral(R"({"key": "site%1", "name": "Site %1", "api": "sites/%1.js", )"
                               R"("type": 3, "ext": {"n": %2}})")
                    .arg(key)
                    .arg(i);
    }
    text += QStringLiteral("]}}");
    return text;
}

// Milliseconds for one load; -1 when the result is not the expected one.
double loadMs(const QString& text, int sites) {
    const auto start = std::chrono::steady_clock::now();
    const SourceConfig config =
        parseConfigDocument(text, QStringLiteral("https://conf.example/config.json"), {});
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::size_t expected = std::size_t(sites - sites / 10);
    return config.video.sites.size() == expected ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString small = documentOf(kSmall);
    const QString large = documentOf(kLarge);
    std::vector<double> smallMs;
    std::vector<double> largeMs;
    try {
        loadMs(small, kSmall);  // warm up
        for (int round = 0; round < kRounds; ++round) {
            smallMs.push_back(loadMs(small, kSmall));
            largeMs.push_back(loadMs(large, kLarge));
            if (smallMs.back() < 0 || largeMs.back() < 0) {
                std::printf("a load gave the wrong sites\n");
                return 2;
            }
        }
    } catch (const std::exception& e) {
        std::printf("a load failed: %s\n", e.what());
        return 2;
    }
    const double s = median(smallMs);
    const double l = median(largeMs);
    const double ratio = l / s;
    const bool met = ratio <= kGoal;
    std::printf(
        "configuration load, median of %d alternating rounds: %d sites %.1f ms, "
        "%d sites %.1f ms\n",
        kRounds, kSmall, s, kLarge, l);
    std::printf(
        "goal linear_site_load: %.1f ms (100k sites) vs %.1f ms (50k sites) = %.2f "
        "(goal <= %.1f) — %s\n",
        l, s, ratio, kGoal, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
