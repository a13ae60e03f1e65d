// :not() lists of 4,096 entries over a page of 8,803 elements, as a site script might send them
// to querySelectorAll:
//   plain:    *:not(x0, x1, …, x4095)        compounds only, no memo involved
//   repeated: *:not(x y, x y, …, x y)        one complex selector 4,096 times
//   distinct: *:not(x0 y, x1 y, …, x4095 y)  4,096 complex selectors, each its own memo slot
// Rounds alternate between the three; the figures are medians. Goals: the repeated list costs no
// more than 1.5x the plain one, the distinct list no more than 3x, and the distinct list's memo
// stays within the matcher's 16 MiB budget.
#include "script/html/document.h"
#include "script/html/element.h"
#include "script/html/selector.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using quenlo::script::html::Document;
using quenlo::script::html::Selector;

constexpr int kEntries = 4096;
constexpr int kRounds = 5;
constexpr std::uint64_t kMemoBudget = std::uint64_t{16} << 20;

enum class Entries { Plain, Repeated, Distinct };

std::string negation(Entries kind) {
    std::string text = "*:not(";
    for (int i = 0; i < kEntries; ++i) {
        if (i > 0) text += ',';
        text += 'x';
        if (kind != Entries::Repeated) text += std::to_string(i);
        if (kind != Entries::Plain) text += " y";
    }
    text += ')';
    return text;
}

struct Figure {
    double ms = 0;
    std::uint64_t memoBytes = 0;
    std::size_t matches = 0;
};

Figure runOnce(const Document& document, const std::string& text) {
    const auto& tree = document.documentElement().tree();
    const auto start = std::chrono::steady_clock::now();
    const Selector selector(text);
    std::vector<std::uint32_t> found;
    Selector::Work work;
    selector.select(tree, 0, tree.size(), false, found, &work);
    Figure f;
    f.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    f.memoBytes = work.memoBytes;
    f.matches = found.size();
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool verdict(const char* name, double figure, const char* unit, double peer, const char* peerName,
             double bound) {
    const double ratio = figure / peer;
    const bool met = ratio <= bound;
    std::printf("goal %s: %.1f %s vs %.1f %s (%s) = %.2f (goal <= %.1f) — %s\n", name, figure, unit,
                peer, unit, peerName, ratio, bound, met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main() {
    // 2,200 blocks of four elements, some "y" inside an "x", plus html, head and body.
    std::string markup;
    for (int i = 0; i < 2200; ++i) markup += "<div><x><y></y></x><p></p></div>";
    const Document document = Document::parse(markup);
    const std::string texts[] = {negation(Entries::Plain), negation(Entries::Repeated),
                                 negation(Entries::Distinct)};
    std::vector<double> ms[3];
    std::uint64_t memo[3] = {0, 0, 0};
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const Figure f = runOnce(document, texts[k]);
            ms[k].push_back(f.ms);
            memo[k] = std::max(memo[k], f.memoBytes);
        }
    }
    const double plain = median(ms[0]);
    const double repeated = median(ms[1]);
    const double distinct = median(ms[2]);
    std::printf(
        "%u elements, %d entries, median of %d alternating rounds: plain %.1f ms, "
        "repeated %.1f ms (memo %llu B), distinct %.1f ms (memo %llu B)\n",
        document.documentElement().tree().size(), kEntries, kRounds, plain, repeated,
        static_cast<unsigned long long>(memo[1]), distinct,
        static_cast<unsigned long long>(memo[2]));
    bool met = true;
    met &= verdict("repeated_complex_time", repeated, "ms", plain, "plain compounds", 1.5);
    met &= verdict("distinct_complex_time", distinct, "ms", plain, "plain compounds", 3.0);
    met &= verdict("distinct_complex_memo", double(memo[2]) / 1024.0, "KiB",
                   double(kMemoBudget) / 1024.0, "budget", 1.0);
    return met ? 0 : 1;
}
