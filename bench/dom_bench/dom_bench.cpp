// The html_bench work through the script API: a script in the real script host parses the
// generated page of about 1 MB with JSDom, runs the eight queries with querySelectorAll and reads
// "text" and the "class" attribute of every match; then Node with cheerio does the same on the
// same page, in alternating blocks, and judges the ratio (goal: at least twice cheerio's speed).
#include "base/value_future.h"
#include "common/catalogue_bench.h"
#include "runtime/script_host_client.h"
#include "script/api_class.h"
#include "script/api_dom.h"

#include <QCoreApplication>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quenlo::base::Value;
using quenlo::base::ValueList;
using quenlo::bench::Figures;

// The attribute read beside each match's text (cheerio's side reads the same one).
constexpr const char* kAttribute = "class";

// One round in the script host: the page and the selectors are globals set once.
const char* const kWorkSource = R"js(
globalThis.work = () => {
    const doc = new JSDom(page);
    let matches = 0;
    let chars = 0;
    for (const selector of selectors) {
        for (const node of doc.querySelectorAll(selector)) {
            chars += node.text.length + (node.attributes[attribute] || '').length;
            matches += 1;
        }
    }
    return [matches, chars];
};
)js";

Value finish(QCoro::Task<Value> task) {
    const auto future = quenlo::base::futureOfTask(std::move(task));
    while (!future.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return future.result();
}

QCoro::Task<Value> valueOf(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return Value();
}

// Installs the DOM API, the page, the selectors and work() in the script host, once.
void prepare(quenlo::runtime::ScriptHostClient& client, const std::string& page) {
    const quenlo::script::HostEvaluator evaluate = [&client](QString code) {
        return client.evaluateInScriptHost(std::move(code));
    };
    finish(valueOf(quenlo::script::installDomApi(evaluate)));
    const Value setter = finish(client.evaluateInScriptHost("(key, val) => { this[key] = val; }"));
    ValueList selectors;
    for (const char* selector : quenlo::bench::kCatalogueSelectors)
        selectors.emplace_back(selector);
    finish(valueOf(quenlo::script::setScriptGlobal(setter, "page", QString::fromStdString(page))));
    finish(valueOf(quenlo::script::setScriptGlobal(setter, "selectors", selectors)));
    finish(valueOf(quenlo::script::setScriptGlobal(setter, "attribute", kAttribute)));
    quenlo::script::releaseAllIn(setter);
    finish(client.evaluateInScriptHost(kWorkSource));
}

// One block of rounds of work() in the script host.
Figures runOurs(quenlo::runtime::ScriptHostClient& client) {
    std::vector<double> times;
    Figures figures;
    for (int round = 0; round < quenlo::bench::kWarmups + quenlo::bench::kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const Value counts = finish(client.evaluateInScriptHost("work()"));
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        if (round >= quenlo::bench::kWarmups) times.push_back(elapsed.count());
        figures.matches = size_t(counts.toList().at(0).toInt());
        figures.units = size_t(counts.toList().at(1).toInt());
    }
    figures.medianMs = quenlo::bench::median(times);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string page = quenlo::bench::makeCataloguePage();
    const auto pagePath = std::filesystem::temp_directory_path() /
                          ("dom_bench_page_" + std::to_string(getpid()) + ".html");
    std::ofstream(pagePath, std::ios::binary) << page;

    std::printf("page: %.2f MB, %zu selectors, %d blocks of %d rounds after %d warm-ups a side\n",
                page.size() / 1e6, std::size(quenlo::bench::kCatalogueSelectors),
                quenlo::bench::kBlocks, quenlo::bench::kRounds, quenlo::bench::kWarmups);
    quenlo::bench::Verdicts verdicts("dom_bench");
    int status = 0;
    {
        quenlo::runtime::ScriptHostClient client(
            [](QString) -> QCoro::Task<QString> { co_return QString(); });
        prepare(client, page);
        status = quenlo::bench::judgeAgainstCheerio(
            verdicts, "dom_vs_cheerio", [&] { return runOurs(client); }, pagePath.string(),
            kAttribute, true, 2.0);
        finish(client.sendCloseRequest());
    }
    std::filesystem::remove(pagePath);
    return status;
}
