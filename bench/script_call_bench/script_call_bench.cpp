// Cost of calling a trivial two-argument script function: (a) a bare JS_Call from C++, (b) the
// same call through the binding with value conversion on the thread that owns the engine, (c) a
// full scriptCall round trip from the UI worker to the script host worker and back. Each side runs
// kRounds rounds (a and b alternating which goes first), each round the median of its calls;
// prints the medians of the rounds with their spread and judges the goals: (b) at most 3x (a);
// (c) at most 50 us.
#include "base/value_future.h"
#include "bench_verdicts.h"
#include "runtime/script_host_client.h"
#include "script/host_protocol.h"
#include "script/script_reference.h"
#include "script/script_runtime.h"

#include <QCoreApplication>

#include <quickjs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quenlo::base::Value;
using quenlo::base::ValueList;
using quenlo::base::ValueMap;

constexpr int kBatches = 101;
constexpr int kCallsPerBatch = 2000;
constexpr int kRoundTrips = 3001;
const char* kSource = "(a, b) => a + b";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median nanoseconds per call over batches of calls.
template <class Call>
double perCall(Call call) {
    for (int i = 0; i < kCallsPerBatch; ++i) call();  // warm up
    std::vector<double> samples;
    for (int b = 0; b < kBatches; ++b) {
        const auto start = Clock::now();
        for (int i = 0; i < kCallsPerBatch; ++i) call();
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                          kCallsPerBatch);
    }
    return median(samples);
}

double bareCall() {
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);
    JSValue fn = JS_Eval(ctx, kSource, strlen(kSource), "<bench>", JS_EVAL_TYPE_GLOBAL);
    JSValue args[2];
    int64_t sum = 0;
    const double ns = perCall([&] {
        args[0] = JS_NewInt32(ctx, 1);
        args[1] = JS_NewInt32(ctx, 2);
        JSValue r = JS_Call(ctx, fn, JS_UNDEFINED, 2, args);
        int32_t out = 0;
        JS_ToInt32(ctx, &out, r);
        sum += out;
        JS_FreeValue(ctx, r);
    });
    JS_FreeValue(ctx, fn);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
    return sum > 0 ? ns : -1;
}

double bindingCall() {
    quenlo::script::ScriptRuntime runtime({}, {}, {});
    const Value fn = runtime.evaluateScript(QString::fromUtf8(kSource));
    const auto* callable = quenlo::script::asCallable(fn);
    const ValueList args{1, 2};
    int64_t sum = 0;
    const double ns = perCall([&] { sum += callable->invoke(args, Value()).toInt(); });
    quenlo::script::releaseAllIn(fn);
    runtime.closeJobPort();
    runtime.close();
    return sum > 0 ? ns : -1;
}

Value finish(QCoro::Task<Value> task) {
    const auto future = quenlo::base::futureOfTask(std::move(task));
    while (!future.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return future.result();
}

double roundTrip() {
    using namespace quenlo::script::host;
    quenlo::runtime::ScriptHostClient client(
        [](QString text) -> QCoro::Task<QString> { co_return text; });
    client.spawnScriptHostWorker();
    const Value id = finish(client.sendToScriptHost(ValueMap{
        {kTypeKey, kHostScript},
        {kScriptOpKey, kScriptLoad},
        {kScriptArgsKey,
         Value(ValueList{"export function add(a, b) { return a + b; }", Value(), "bench", 1})}}));
    const ValueMap call{{kTypeKey, kHostScript},
                        {kScriptOpKey, kScriptCall},
                        {kScriptIdKey, id},
                        {kFunctionNameKey, "add"},
                        {kScriptArgsKey, Value(ValueList{1, 2})}};
    std::vector<double> samples;
    for (int i = 0; i < kRoundTrips + 200; ++i) {
        const auto start = Clock::now();
        const Value reply = finish(client.sendToScriptHost(call));
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (reply != Value(3)) return -1;
        if (i >= 200) samples.push_back(us);  // the first ones warm up
    }
    finish(client.sendCloseRequest());
    return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kRounds = 5;
    using quenlo::bench::describe;
    using quenlo::bench::Verdicts;
    Verdicts verdicts("script_call_bench");
    auto ab = quenlo::bench::alternate(1, kRounds, bareCall, bindingCall);
    std::vector<double> trips;
    for (int round = 0; round < kRounds; ++round) trips.push_back(roundTrip());
    for (const std::vector<double>* rounds : {&ab.ours, &ab.peer, &trips})
        if (std::any_of(rounds->begin(), rounds->end(), [](double v) { return v <= 0; }))
            return verdicts.couldNotRun("a call gave the wrong answer");
    const auto a = quenlo::bench::spreadOf(ab.ours), b = quenlo::bench::spreadOf(ab.peer),
               c = quenlo::bench::spreadOf(trips);
    std::printf("median of %d rounds, spread in brackets\n", kRounds);
    std::printf("(a) bare JS_Call:                 %s\n", describe(a, "ns").c_str());
    std::printf("(b) callScriptFunction + values:  %s\n", describe(b, "ns").c_str());
    std::printf("(c) hostScript scriptCall trip:   %s\n", describe(c, "us", 2).c_str());
    verdicts.ratio("script_call_binding", b.median, describe(b, "ns"), a.median,
                   describe(a, "ns") + " bare JS_Call", Verdicts::Op::AtMost, 3.0);
    verdicts.absolute("script_call_round_trip", c.median, describe(c, "us", 2),
                      Verdicts::Op::AtMost, 50, "us");
    return verdicts.finish();
}
