#include "script/api_timer.h"

#include "base/app_log.h"
#include "base/value_future.h"
#include "script/api_console.h"
#include "script/script_error.h"
#include "script/script_shared_buffer.h"

#include <QTimer>

#include <algorithm>
#include <limits>

#include <memory>
#include <optional>

namespace quenlo::script {

namespace {

const char kClassSource[] = R"JS((handler) => {
  class JSTimer {
    constructor() { this.__hostObj = handler.new(); }
    async delay(time) { return handler.delay(this.__hostObj, time); }
    async clear() { return handler.clear(this.__hostObj); }
  }
  globalThis.JSTimer = JSTimer;
})JS";

// The source takes the host's logger: a callback that throws is logged at error level and stops
// neither its interval nor other timers; clearing a timer from its own callback ends its loop at
// the next delay.
const char kGlobalsSource[] = R"JS((report) => {
  globalThis.setTimeout = (func, time, args) => {
    const timer = new JSTimer();
    (async () => {
      if (await timer.delay(time) === 1) {
        try { func(args); } catch (e) { report(e); }
      }
    })();
    return timer;
  };
  globalThis.clearTimeout = (timer) => { timer.clear(); };
  globalThis.setInterval = (func, time, args) => {
    const timer = new JSTimer();
    (async () => {
      while (await timer.delay(time) === 1) {
        try { func(args); } catch (e) { report(e); }
      }
    })();
    return timer;
  };
  globalThis.clearInterval = (timer) => { timer.clear(); };
})JS";

// The host side of one JSTimer. Script host worker only. A running delay keeps the timer's state
// alive until it fires, so a delay on a timer that the script no longer holds still resolves.
class ScriptTimer : public base::Handle {
public:
    QString kind() const override { return QStringLiteral("script-timer"); }

    base::Value delay(std::int64_t ms) const {
        State& s = *m_state;
        if (s.cleared) return 0;
        // One pending delay at a time: a new one ends the old with 0.
        if (s.pending) s.pending->resolve(0);
        s.pending.emplace();
        const std::uint64_t shot = ++s.shot;
        QTimer::singleShot(int(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<int>::max())),
                           [state = m_state, shot] {
                               // A cleared or replaced delay has been answered already.
                               if (state->shot == shot && state->pending)
                                   state->pending->resolve(1);
                           });
        return base::futureValue(s.pending->future());
    }

    void clear() const {
        State& s = *m_state;
        s.cleared = true;
        ++s.shot;
        if (s.pending) s.pending->resolve(0);
    }

private:
    struct State {
        std::optional<base::ValuePromise> pending;
        std::uint64_t shot = 0;  // the delay whose expiry counts
        bool cleared = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

const ScriptTimer& timerArgument(const base::Value& value) {
    const base::Value& object = value.isMap() ? value[kHostObjectKey] : value;
    std::shared_ptr<const ScriptTimer> timer;
    if (object.isHandle()) timer = std::dynamic_pointer_cast<const ScriptTimer>(object.toHandle());
    if (!timer) throwScriptError(QStringLiteral("TypeError: not a JSTimer"));
    return *timer;
}

}  // namespace

QCoro::Task<void> installTimerApi(HostEvaluator evaluate) {
    base::ValueMap handlers{
        {QStringLiteral("new"),
         hostHandler(0,
                     [](const base::ValueList&, const base::Value&) {
                         return base::Value(base::HandlePtr(std::make_shared<const ScriptTimer>()));
                     })},
        {QStringLiteral("delay"), hostHandler(2,
                                              [](const base::ValueList& args, const base::Value&) {
                                                  const ScriptTimer& timer = timerArgument(args[0]);
                                                  return timer.delay(
                                                      integerArgument(args[1], "time"));
                                              })},
        {QStringLiteral("clear"),
         hostHandler(1, [](const base::ValueList& args, const base::Value&) {
             timerArgument(args[0]).clear();
             return base::Value();
         })}};
    co_await installScriptClass(evaluate, QString::fromUtf8(kClassSource), std::move(handlers));
    const base::Value report = hostHandler(1, [](const base::ValueList& args, const base::Value&) {
        base::logError(QStringLiteral("timer callback failed: ") + scriptValueText(args[0]));
        return base::Value();
    });
    base::ValueList globalsArgs{report};
    co_await runScriptFunction(std::move(evaluate), QString::fromUtf8(kGlobalsSource),
                               std::move(globalsArgs));
}

}  // namespace quenlo::script
