// A multi-site search over 30 fake sites that each answer their search after 100 ms (a timer on
// the UI worker's loop, standing where the script host will): the wall time of the run against
// the ideal ceil(30 / 6) x 100 ms, and the process CPU time spent meanwhile. Goals: at most 1.1x
// the ideal, and CPU time below 5 % of the wall time. Judges the median of several runs.
#include "runtime/site_search.h"

#include "bench_verdicts.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using quenlo::base::Value;
using quenlo::base::ValueList;
using quenlo::base::ValueMap;
using namespace quenlo::runtime;

constexpr int kSites = 30;
constexpr int kAnswerMs = 100;
constexpr int kRuns = 7;

ValueMap reply(const QString& key) {
    const ValueMap item{{"vod_id", key}, {"vod_name", key}, {"vod_pic", ""}};
    return ValueMap{{"list", ValueList{Value(item)}}, {"page", 1}, {"pagecount", 2}};
}

QCoro::Task<std::optional<Value>> answerLater(SitePtr site) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(kAnswerMs));
    co_return Value(reply(site->key));
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Figures {
    double wallMs;
    double cpuMs;
};

Figures oneRun(const SiteList& sites) {
    const SiteCall call = [](SitePtr site, QString, ValueList) { return answerLater(site); };
    auto run = std::make_shared<SearchRun>(QStringLiteral("kw"), kSites);
    auto page = std::make_shared<SearchPageState<VideoItem>>();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    std::vector<QCoro::Task<void>> jobs;
    for (const SitePtr& site : sites) jobs.push_back(runSiteSearchTask(call, run, site, page));
    while (run->done() < kSites)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double cpu = cpuSeconds() - cpuStart;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (page->groups.size() != std::size_t(kSites)) return {-1, -1};
    return {wall, cpu * 1000};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SiteList sites;
    for (int i = 0; i < kSites; ++i) {
        auto site = std::make_shared<SiteSource>();
        site->key = QStringLiteral("site%1").arg(i);
        sites.push_back(site);
    }
    oneRun(sites);  // warm up
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < kRuns; ++i) {
        const Figures f = oneRun(sites);
        if (f.wallMs < 0)
            return quenlo::bench::Verdicts("search_bench").couldNotRun("a run lost results");
        walls.push_back(f.wallMs);
        cpus.push_back(f.cpuMs / f.wallMs * 100);
    }
    const double ideal =
        double((kSites + SearchRun::kMaxRunning - 1) / SearchRun::kMaxRunning) * kAnswerMs;
    using quenlo::bench::describe;
    using quenlo::bench::Verdicts;
    const auto wall = quenlo::bench::spreadOf(walls), cpuShare = quenlo::bench::spreadOf(cpus);
    std::printf("search of %d sites answering after %d ms, %d at a time, median of %d runs\n",
                kSites, kAnswerMs, SearchRun::kMaxRunning, kRuns);
    Verdicts verdicts("search_bench");
    verdicts.ratio("search_wall_time", wall.median, describe(wall, "ms"), ideal,
                   describe(ideal, "ms") + " ideal", Verdicts::Op::AtMost, 1.1);
    verdicts.absolute("search_cpu_share", cpuShare.median, describe(cpuShare, "%", 2),
                      Verdicts::Op::AtMost, 5, "% of the wall time");
    return verdicts.finish();
}
