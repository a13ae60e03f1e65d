// Cost of calling a trivial two-argument script function: (a) a bare JS_Call from C++, (b) the
// same call through the binding with value conversion on the thread that owns the engine, (c) a
// full scriptCall round trip from the UI worker to the script host worker and back. Prints the
// medians and the ratios against the goals: (b) at most 3x (a); (c) at most 50 us.
#include "base/value_future.h"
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
    const double a = bareCall();
    const double b = bindingCall();
    const double c = roundTrip();
    std::printf("(a) bare JS_Call:                 median %8.1f ns\n", a);
    std::printf(
        "(b) callScriptFunction + values:  median %8.1f ns  (%.2fx of (a), goal <= 3x: %s)\n", b,
        b / a, b / a <= 3.0 ? "met" : "missed");
    std::printf(
        "(c) hostScript scriptCall trip:   median %8.2f us  (%.0fx of (a), goal <= 50 us: %s)\n", c,
        c * 1000 / a, c <= 50.0 ? "met" : "missed");
    return a > 0 && b > 0 && c > 0 ? 0 : 1;
}
