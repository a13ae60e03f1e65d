#pragma once

// What the HTML benchmarks share: the generated catalogue page of about 1 MB, the eight queries
// of different shapes, and the Node + cheerio side that does the same work on the same page
// (cheerio is installed with npm into the build folder on first use, never a project dependency).

#include "bench_verdicts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenlo::bench {

inline constexpr const char* kCatalogueSelectors[] = {
    "li",                                                 // type
    ".item",                                              // class
    "ul.menu > li.item > a",                              // child chain
    "table.grid tr:nth-child(2n+1) td",                   // nth and descendant
    "a[href^=\"/item/\"][title]",                         // attribute forms
    "section[data-kind=\"video\"] h2 + ul li:not(.sub)",  // adjacent sibling and negation
    "#sec7 .price, #sec42 .price, #sec77 .price",         // ids in a list
    "tr > td:last-child span.price",                      // structural and compound
};
inline constexpr int kWarmups = 3;
inline constexpr int kRounds = 7;

// A shop-like page: sections with nested menus, price tables and paragraphs of inline markup.
inline std::string makeCataloguePage() {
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
    size_t units = 0;  // bytes or UTF-16 units read, as each side counts them
};

inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The text as one shell word.
inline std::string shellQuoted(const std::string& text) {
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

inline bool ensureCheerio(const std::string& prefix) {
    if (std::filesystem::exists(prefix + "/node_modules/cheerio/package.json")) return true;
    std::fprintf(stderr, "installing cheerio into %s\n", prefix.c_str());
    std::filesystem::create_directories(prefix);
    const std::string command =
        "npm install --prefix " + shellQuoted(prefix) +
        " --no-audit --no-fund --no-update-notifier --no-package-lock --loglevel=error"
        " cheerio@1.0.0 1>&2";
    return std::system(command.c_str()) == 0;
}

// Has Node with cheerio run the queries over the page file and read the text of every match and,
// beside it, `read`: "outerHTML" or the name of an attribute.
inline bool runCheerio(const std::string& prefix, const std::string& pagePath,
                       const std::string& read, Figures& figures) {
    if (!ensureCheerio(prefix)) return false;
    std::string command = "node " + shellQuoted(QUENLO_CHEERIO_SCRIPT) + " " + shellQuoted(prefix) +
                          " " + shellQuoted(pagePath) + " " + std::to_string(kRounds) + " " +
                          shellQuoted(read);
    for (const char* selector : kCatalogueSelectors) {
        command += ' ';
        command += shellQuoted(selector);
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[256] = {};
    const bool answered = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    return answered && status == 0 &&
           std::sscanf(line, "median_ms=%lf matches=%zu chars=%zu", &figures.medianMs,
                       &figures.matches, &figures.units) == 3;
}

// Our side and cheerio's in alternating blocks, kBlocks of each: a block is one side's warm-ups
// and rounds with their median, cheerio's in a Node process of its own. Each side's figure is the
// median of its block medians, so that the machine's other load weighs on both alike. Judges the
// goal "at least `bound` times cheerio's speed" and that both did the same work.
inline constexpr int kBlocks = 5;

inline int judgeAgainstCheerio(Verdicts& verdicts, const std::string& goal,
                               const std::function<Figures()>& ours, const std::string& pagePath,
                               const std::string& read, bool sameUnits, double bound) {
    std::vector<double> oursMs, theirsMs;
    Figures lastOurs, lastTheirs;
    for (int block = 0; block < kBlocks; ++block) {
        const bool oursFirst = block % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == oursFirst) {
                lastOurs = ours();
                oursMs.push_back(lastOurs.medianMs);
            } else {
                std::fflush(stdout);  // before npm and node write to the same terminal
                if (!runCheerio(QUENLO_CHEERIO_PREFIX, pagePath, read, lastTheirs))
                    return verdicts.couldNotRun("cheerio could not be installed or run");
                theirsMs.push_back(lastTheirs.medianMs);
            }
        }
    }
    if (lastTheirs.matches != lastOurs.matches || (sameUnits && lastTheirs.units != lastOurs.units))
        return verdicts.couldNotRun("the two sides did not do the same work");
    const Spread o = spreadOf(oursMs), t = spreadOf(theirsMs);
    std::printf("ours: %zu matches, %zu units read; cheerio: %zu matches, %zu units read\n",
                lastOurs.matches, lastOurs.units, lastTheirs.matches, lastTheirs.units);
    verdicts.speedup(goal, o.median, describe(o, "ms", 2), t.median,
                     describe(t, "ms", 2) + " cheerio", bound);
    return verdicts.finish();
}

}  // namespace quenlo::bench
