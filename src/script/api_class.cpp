/*
 * Calls script functions and host callables on behalf of the API installers, and checks the
 * arguments their handlers receive. A class source goes through installScriptClass to
 * runScriptFunction, which evaluates it, calls the resulting function and then releases it; a
 * global goes through setScriptGlobal straight to its setter. Both paths end in callAndAwait, so a
 * failure inside an asynchronous call surfaces at the installer's co_await.
 */
#include "script/api_class.h"

#include "base/value_future.h"
#include "script/cross_worker.h"
#include "script/script_error.h"

#include <cmath>

namespace quenlo::script {

namespace {

// Calls a callable and awaits its answer when it is a future.
QCoro::Task<base::Value> callAndAwait(const base::Value& function, base::ValueList args) {
    const Callable* callable = asCallable(function);
    if (!callable) throwScriptError(QStringLiteral("TypeError: not a function"));
    base::Value result = callable->invoke(args, base::Value());
    if (auto future = base::asFuture(result)) result = co_await *future;
    co_return result;
}

}  // namespace

QCoro::Task<void> runScriptFunction(HostEvaluator evaluate, QString source, base::ValueList args) {
    const base::Value function = co_await evaluate(std::move(source));
    // A destructor does the release so that it also happens when the call throws; function is
    // declared first and so still exists at that point.
    struct ReleaseAfter {
        const base::Value& function;
        ~ReleaseAfter() { releaseAllIn(function); }
    } releaseAfter{function};
    co_await callAndAwait(function, std::move(args));
}

QCoro::Task<void> installScriptClass(HostEvaluator evaluate, QString source,
                                     base::ValueMap handlers) {
    base::ValueList args{base::Value(std::move(handlers))};
    co_await runScriptFunction(std::move(evaluate), std::move(source), std::move(args));
}

QCoro::Task<void> setScriptGlobal(base::Value globalSetter, QString name, base::Value value) {
    base::ValueList args{base::Value(std::move(name)), std::move(value)};
    co_await callAndAwait(globalSetter, std::move(args));
}

base::Value uiWorkerFunction(int minArgs, int maxArgs, HostFunction fn) {
    return base::Value(base::HandlePtr(
        CrossWorkerFunction::share(newHostCallable(std::move(fn), {minArgs, maxArgs, false}))));
}

// 3000000000.0 gives 3000000000, while 1.5, NaN and the infinities throw. The bound is 2^53, up to
// which a double holds every whole number exactly.
std::int64_t integerArgument(const base::Value& value, const char* what) {
    if (value.isInt()) return value.toInt();
    // The engine keeps whole numbers beyond 32 bits (file offsets past 2 GiB) as doubles.
    if (value.isDouble() && std::trunc(value.toDouble()) == value.toDouble() &&
        std::abs(value.toDouble()) <= 9007199254740992.0)
        return std::int64_t(value.toDouble());
    throwScriptError(QStringLiteral("TypeError: %1 must be an integer").arg(what));
}

// The result refers into value, so value must outlive its use.
const QString& textArgument(const base::Value& value, const char* what) {
    if (!value.isText())
        throwScriptError(QStringLiteral("TypeError: %1 must be a string").arg(what));
    return value.toText();
}

}  // namespace quenlo::script
