// Parses a generated page of about 1 MB, runs eight queries of different shapes and reads the
// text and outer markup of every match; then has Node with cheerio do the same work on the same
// page, and prints both times and their ratio (goal: at least twice cheerio's speed).
#include "common/catalogue_bench.h"
#include "script/html/document.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quenlo::script::html::Document;

using quenlo::bench::Figures;
using quenlo::bench::kRounds;
using quenlo::bench::kWarmups;
constexpr auto& kSelectors = quenlo::bench::kCatalogueSelectors;

Figures runOurs(const std::string& page) {
    std::vector<double> times;
    Figures figures;
    for (int round = 0; round < kWarmups + kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const Document document = Document::parse(page);
        size_t matches = 0;
        size_t bytes = 0;
        for (const char* selector : kSelectors) {
            for (const auto& element : document.querySelectorAll(selector)) {
                bytes += element.text().size() + element.outerHtml().size();
                ++matches;
            }
        }
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        if (round >= kWarmups) times.push_back(elapsed.count());
        figures.matches = matches;
        figures.units = bytes;
    }
    figures.medianMs = quenlo::bench::median(times);
    return figures;
}

}  // namespace

int main() {
    const std::string page = quenlo::bench::makeCataloguePage();
    const auto pagePath = std::filesystem::temp_directory_path() /
                          ("html_bench_page_" + std::to_string(getpid()) + ".html");
    std::ofstream(pagePath, std::ios::binary) << page;

    const Figures ours = runOurs(page);
    std::printf("page: %.2f MB, %zu selectors, median of %d rounds after %d warm-ups\n",
                page.size() / 1e6, std::size(kSelectors), kRounds, kWarmups);
    std::printf("quenlo (gumbo):  %8.2f ms  %zu matches, %zu bytes of text and markup\n",
                ours.medianMs, ours.matches, ours.units);

    std::fflush(stdout);  // before npm and node write to the same terminal

    Figures theirs;
    const bool ran =
        quenlo::bench::runCheerio(QUENLO_CHEERIO_PREFIX, pagePath, "outerHTML", theirs);
    std::filesystem::remove(pagePath);
    if (!ran) {
        std::printf("cheerio: could not be installed or run\n");
        return 1;
    }
    std::printf("node + cheerio:  %8.2f ms  %zu matches, %zu UTF-16 units of text and markup\n",
                theirs.medianMs, theirs.matches, theirs.units);
    const double ratio = theirs.medianMs / ours.medianMs;
    std::printf("ratio: %.2fx cheerio's speed (goal: at least 2x) %s\n", ratio,
                ratio >= 2.0 ? "met" : "NOT met");
    if (theirs.matches != ours.matches) {
        std::printf("match counts differ: the two did not do the same work\n");
        return 1;
    }
    return 0;
}
