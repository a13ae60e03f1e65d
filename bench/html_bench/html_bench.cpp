// Parses a generated page of about 1 MB, runs eight queries of different shapes and reads the
// text and outer markup of every match; then has Node with cheerio do the same work on the same
// page, in alternating blocks, and judges the ratio (goal: at least four times cheerio's speed).
// Before that it times each query alone with the matcher's count of compound checks, beside
// selectors made to be slow (negations of combinators over deeply nested elements).
#include "common/catalogue_bench.h"
#include "script/html/document.h"
#include "script/html/selector.h"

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
using quenlo::script::html::Selector;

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

// ":not(:not(…) b) b" nested `levels` times around "a b": each level searches the ancestors of
// every element it is asked about.
std::string nestedNegations(int levels) {
    std::string selector = "a b";
    for (int i = 0; i < levels; ++i) selector = ":not(:not(" + selector + ") b) b";
    return selector;
}

// One selector over a whole parsed page: median time of a query and the checks it made.
void printQuery(const char* pageName, const Document& document, const std::string& text) {
    const auto& tree = document.documentElement().tree();
    const Selector selector(text);
    std::vector<double> times;
    Selector::Work work;
    size_t matches = 0;
    for (int round = 0; round < kWarmups + kRounds; ++round) {
        std::vector<uint32_t> found;
        Selector::Work one;
        const auto start = std::chrono::steady_clock::now();
        selector.select(tree, 0, tree.size(), false, found, &one);
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        if (round >= kWarmups) times.push_back(elapsed.count());
        work = one;
        matches = found.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-22s %9.3f ms %11llu checks %7zu matches  %s\n", pageName,
                times[times.size() / 2], static_cast<unsigned long long>(work.compoundChecks),
                matches, text.c_str());
}

void printEachQuery(const std::string& page) {
    std::printf("each query alone: median time of %d rounds, compound checks, matches\n", kRounds);
    const Document document = Document::parse(page);
    for (const char* selector : kSelectors) printQuery("shop page", document, selector);

    const auto nested = [](int depth) {
        std::string markup;
        for (int i = 0; i < depth; ++i) markup += "<b>";
        return Document::parse(markup);
    };
    const Document deep = nested(2000);
    printQuery("2000 nested <b>", deep, "a b");
    printQuery("2000 nested <b>", deep, ":not(:not(a b)) b");
    const Document sixty = nested(60);
    printQuery("60 nested <b>", sixty, nestedNegations(6));
}

}  // namespace

int main() {
    const std::string page = quenlo::bench::makeCataloguePage();
    const auto pagePath = std::filesystem::temp_directory_path() /
                          ("html_bench_page_" + std::to_string(getpid()) + ".html");
    std::ofstream(pagePath, std::ios::binary) << page;

    std::printf("page: %.2f MB, %zu selectors, %d blocks of %d rounds after %d warm-ups a side\n",
                page.size() / 1e6, std::size(kSelectors), quenlo::bench::kBlocks, kRounds,
                kWarmups);
    printEachQuery(page);

    quenlo::bench::Verdicts verdicts("html_bench");
    const int status = quenlo::bench::judgeAgainstCheerio(
        verdicts, "html_vs_cheerio", [&page] { return runOurs(page); }, pagePath.string(),
        "outerHTML", false, 4.0);
    std::filesystem::remove(pagePath);
    return status;
}
