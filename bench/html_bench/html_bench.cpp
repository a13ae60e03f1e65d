// Parses a generated page of about 1 MB, runs eight queries of different shapes and reads the
// text and outer markup of every match; then has Node with cheerio do the same work on the same
// page, and prints both times and their ratio (goal: at least twice cheerio's speed). Before
// that it times each query alone with the matcher's count of compound checks, beside selectors
// made to be slow (negations of combinators over deeply nested elements).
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

constexpr const char* kSelectors[] = {
    "li",                                                 // type
    ".item",                                              // class
    "ul.menu > li.item > a",                              // child chain
    "table.grid tr:nth-child(2n+1) td",                   // nth and descendant
    "a[href^=\"/item/\"][title]",                         // attribute forms
    "section[data-kind=\"video\"] h2 + ul li:not(.sub)",  // adjacent sibling and negation
    "#sec7 .price, #sec42 .price, #sec77 .price",         // ids in a list
    "tr > td:last-child span.price",                      // structural and compound
};
constexpr int kWarmups = 3;
constexpr int kRounds = 7;

// A shop-like page: sections with nested menus, price tables and paragraphs of inline markup.
std::string makePage() {
    static const char* kKinds[] = {"video", "book", "music"};
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Catalogue</title>"
        "<style>.price { color: red } td > a { text-decoration: none }</style></head><body>"
        "<div id=\"page\" class=\"container\">";
    unsigned seed = 12345;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int s = 0; page.size() < 1000 * 1000; ++s) {
        const std::string sid = std::to_string(s);
        page += "<section class=\"section s" + std::to_string(s % 5) + "\" id=\"sec" + sid +
                "\" data-kind=\"" + kKinds[s % 3] + "\"><h2 class=\"title\">Section " + sid +
                " &amp; more</h2><ul class=\"menu level1\">";
        for (int i = 0; i < 6; ++i) {
            const std::string href = "/item/" + sid + "/" + std::to_string(i) + "?ref=nav&amp;p=1";
            page += "<li class=\"item\"><a class=\"link\" href=\"" + href + "\"" +
                    (i % 2 ? " title=\"Item " + std::to_string(i) + "\"" : std::string()) +
                    ">Item " + std::to_string(i) + "</a>";
            if (i % 3 == 0) {
                page += "<ul class=\"menu level2\">";
                for (int j = 0; j < 3; ++j) {
                    page += "<li class=\"item sub\"><a href=\"/item/" + sid + "/" +
                            std::to_string(i) + "/" + std::to_string(j) + "\">Sub " +
                            std::to_string(j) + "</a></li>";
                }
                page += "</ul>";
            }
            page += "</li>";
        }
        page +=
            "</ul><table class=\"grid\"><thead><tr><th>Name</th><th>Kind</th><th>Price</th>"
            "</tr></thead><tbody>";
        for (int r = 0; r < 8; ++r) {
            page += std::string("<tr class=\"") + (r % 2 ? "odd" : "even") +
                    "\"><td><a href=\"/p/" + sid + "-" + std::to_string(r) + "\">Product " +
                    std::to_string(next(1000)) + "</a></td><td>" + kKinds[next(3)] +
                    "</td><td><span class=\"price\">&yen;" + std::to_string(next(500)) +
                    ".50</span></td></tr>";
        }
        page +=
            "</tbody></table><p class=\"desc\">Lorem ipsum dolor <b>sit</b> amet, "
            "<em>consectetur</em> adipiscing &lt;elit&gt; 中文说明 <br>sed do "
            "<a href=\"https://example.com/x?a=1&amp;b=2\">eiusmod</a> tempor.</p>"
            "<!-- end of section --></section>";
    }
    page += "</div></body></html>";
    return page;
}

struct Figures {
    double medianMs = 0;
    size_t matches = 0;
    size_t bytes = 0;
};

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
        figures.bytes = bytes;
    }
    std::sort(times.begin(), times.end());
    figures.medianMs = times[times.size() / 2];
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

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

bool ensureCheerio(const std::string& prefix) {
    if (std::filesystem::exists(prefix + "/node_modules/cheerio/package.json")) return true;
    std::fprintf(stderr, "html_bench: installing cheerio into %s\n", prefix.c_str());
    std::filesystem::create_directories(prefix);
    const std::string command =
        "npm install --prefix " + quoted(prefix) +
        " --no-audit --no-fund --no-update-notifier --no-package-lock --loglevel=error"
        " cheerio@1.0.0 1>&2";
    return std::system(command.c_str()) == 0;
}

bool runCheerio(const std::string& pagePath, Figures& figures) {
    std::string command = "node " + quoted(QUENLO_CHEERIO_SCRIPT) + " " +
                          quoted(QUENLO_CHEERIO_PREFIX) + " " + quoted(pagePath) + " " +
                          std::to_string(kRounds);
    for (const char* selector : kSelectors) {
        command += ' ';
        command += quoted(selector);
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    return read && status == 0 &&
           std::sscanf(line, "median_ms=%lf matches=%zu chars=%zu", &figures.medianMs,
                       &figures.matches, &figures.bytes) == 3;
}

}  // namespace

int main() {
    const std::string page = makePage();
    const auto pagePath = std::filesystem::temp_directory_path() /
                          ("html_bench_page_" + std::to_string(getpid()) + ".html");
    std::ofstream(pagePath, std::ios::binary) << page;

    const Figures ours = runOurs(page);
    std::printf("page: %.2f MB, %zu selectors, median of %d rounds after %d warm-ups\n",
                page.size() / 1e6, std::size(kSelectors), kRounds, kWarmups);
    std::printf("quenlo (gumbo):  %8.2f ms  %zu matches, %zu bytes of text and markup\n",
                ours.medianMs, ours.matches, ours.bytes);

    printEachQuery(page);

    std::fflush(stdout);  // before npm and node write to the same terminal

    Figures theirs;
    const bool ran = ensureCheerio(QUENLO_CHEERIO_PREFIX) && runCheerio(pagePath, theirs);
    std::filesystem::remove(pagePath);
    if (!ran) {
        std::printf("cheerio: could not be installed or run\n");
        return 1;
    }
    std::printf("node + cheerio:  %8.2f ms  %zu matches, %zu UTF-16 units of text and markup\n",
                theirs.medianMs, theirs.matches, theirs.bytes);
    const double ratio = theirs.medianMs / ours.medianMs;
    std::printf("ratio: %.2fx cheerio's speed (goal: at least 2x) %s\n", ratio,
                ratio >= 2.0 ? "met" : "NOT met");
    if (theirs.matches != ours.matches) {
        std::printf("match counts differ: the two did not do the same work\n");
        return 1;
    }
    return 0;
}
