#pragma once

// How every benchmark judges itself: figures are medians of alternating rounds with their spread,
// each goal prints one line, last, in one form that scripts/bench.sh reads back,
//   goal <name>: <figure> vs <peer figure> = <ratio> (goal <op> <bound>) — met
// (or "— MISSED"), and the program's exit status says whether every goal was met (0), one was
// missed (1) or the benchmark could not run at all (2). Header-only and free of Qt, so that every
// benchmark can use it whatever it links.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quenlo::bench {

// Exit statuses of a benchmark program.
inline constexpr int kAllGoalsMet = 0;
inline constexpr int kGoalMissed = 1;
inline constexpr int kCouldNotRun = 2;

// The median of a set of rounds and its range.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// "12.3 ms (11.9–13.0)": a median with its spread, for the figure of a goal line.
inline std::string describe(const Spread& s, const char* unit, int decimals = 1) {
    char text[160];
    std::snprintf(text, sizeof text, "%.*f %s (%.*f–%.*f)", decimals, s.median, unit, decimals,
                  s.min, decimals, s.max);
    return text;
}

inline std::string describe(double figure, const char* unit, int decimals = 1) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, figure, unit);
    return text;
}

// Seconds taken by one call.
inline double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times several sides the same way: the same warm-ups for each, then rounds in which the side that
// goes first rotates (A B C, B C A, C A B …), so that the machine's other load weighs on all alike.
// Each side's function returns its figure for one round (seconds, or anything else it measures);
// the answer holds each side's figures in the sides' order.
inline std::vector<std::vector<double>> rotate(int warmups, int rounds,
                                               const std::vector<std::function<double()>>& sides) {
    const std::size_t n = sides.size();
    for (int i = 0; i < warmups; ++i)
        for (const auto& side : sides) side();
    std::vector<std::vector<double>> figures(n);
    for (int round = 0; round < rounds; ++round)
        for (std::size_t turn = 0; turn < n; ++turn) {
            const std::size_t which = (std::size_t(round) + turn) % n;
            figures[which].push_back(sides[which]());
        }
    return figures;
}

// Two sides rotated so: A B, B A, A B …
struct PairedRounds {
    std::vector<double> ours;
    std::vector<double> peer;
};

inline PairedRounds alternate(int warmups, int rounds, const std::function<double()>& ours,
                              const std::function<double()>& peer) {
    std::vector<std::vector<double>> figures = rotate(warmups, rounds, {ours, peer});
    return {std::move(figures[0]), std::move(figures[1])};
}

// The goals of one benchmark program. Goals are collected while it runs and printed together at
// its end, so that they are the last lines of its output.
class Verdicts {
public:
    enum class Op { AtMost, AtLeast };

    explicit Verdicts(std::string benchmark) : m_benchmark(std::move(benchmark)) {}

    // A goal on ours / peer (time ratios want AtMost, speed ratios AtLeast).
    bool ratio(const std::string& name, double ours, const std::string& oursText, double peer,
               const std::string& peerText, Op op, double bound) {
        const double r = peer != 0 ? ours / peer : 0;
        const bool met = peer != 0 && holds(r, op, bound);
        char line[512];
        std::snprintf(line, sizeof line, "goal %s: %s vs %s = %.2fx (goal %s %.2fx) — %s",
                      name.c_str(), oursText.c_str(), peerText.c_str(), r, opText(op), bound,
                      met ? "met" : "MISSED");
        record(line, met);
        return met;
    }

    // A goal on how many times faster we are: the peer's time over ours, at least `bound`.
    bool speedup(const std::string& name, double oursTime, const std::string& oursText,
                 double peerTime, const std::string& peerText, double bound) {
        const double r = oursTime > 0 ? peerTime / oursTime : 0;
        const bool met = oursTime > 0 && r >= bound;
        char line[512];
        std::snprintf(
            line, sizeof line, "goal %s: %s vs %s = %.2fx the peer's speed (goal >= %.2fx) — %s",
            name.c_str(), oursText.c_str(), peerText.c_str(), r, bound, met ? "met" : "MISSED");
        record(line, met);
        return met;
    }

    // A goal on a figure of ours alone, against a fixed bound in the figure's own unit.
    bool absolute(const std::string& name, double figure, const std::string& figureText, Op op,
                  double bound, const char* unit) {
        const bool met = holds(figure, op, bound);
        char line[512];
        std::snprintf(line, sizeof line, "goal %s: %s (goal %s %g %s) — %s", name.c_str(),
                      figureText.c_str(), opText(op), bound, unit, met ? "met" : "MISSED");
        record(line, met);
        return met;
    }

    // Prints the goal lines and gives the program's exit status.
    int finish() const {
        std::fflush(stderr);
        for (const auto& line : m_lines) std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return m_missed ? kGoalMissed : kAllGoalsMet;
    }

    // Says why the benchmark could not run and gives its exit status.
    int couldNotRun(const std::string& why) const {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: could not run: %s\n", m_benchmark.c_str(), why.c_str());
        std::printf("goal %s: not run (%s) — MISSED\n", m_benchmark.c_str(), why.c_str());
        std::fflush(stdout);
        return kCouldNotRun;
    }

private:
    static bool holds(double value, Op op, double bound) {
        return op == Op::AtMost ? value <= bound : value >= bound;
    }
    static const char* opText(Op op) { return op == Op::AtMost ? "<=" : ">="; }
    void record(const char* line, bool met) {
        m_lines.emplace_back(line);
        m_missed = m_missed || !met;
    }

    std::string m_benchmark;
    std::vector<std::string> m_lines;
    bool m_missed = false;
};

}  // namespace quenlo::bench
