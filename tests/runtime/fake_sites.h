#pragma once

#include "base/json.h"
#include "runtime/site_call.h"

#include <QCoroTimer>
#include <QHash>
#include <QStringList>

#include <chrono>
#include <stdexcept>

namespace quenlo::runtime::test {

// Sites at the edge where the site-call layer will stand: each answers a function after its set
// delay with a fixed reply (or by a handler), and the calls are recorded. UI worker.
class FakeSites {
public:
    struct Call {
        QString site;
        QString function;
        base::ValueList args;
    };
    using Handler = std::function<base::Value(const base::ValueList& args)>;

    // The reply of `function` on the site; a site never given is one whose script does not load.
    void answer(const QString& site, const QString& function, base::Value reply, int delayMs = 0) {
        m_handlers[site + '/' + function] = [reply](const base::ValueList&) { return reply; };
        m_delays[site] = delayMs;
        m_loaded.insert(site, true);
    }
    void answerWith(const QString& site, const QString& function, Handler handler) {
        m_handlers[site + '/' + function] = std::move(handler);
        m_loaded.insert(site, true);
    }
    void failOn(const QString& site) { m_failing << site; }

    SiteCall call() {
        return [this](SitePtr site, QString function, base::ValueList args) {
            return respond(std::move(site), std::move(function), std::move(args));
        };
    }

    const std::vector<Call>& calls() const { return m_calls; }
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }

private:
    QCoro::Task<std::optional<base::Value>> respond(SitePtr site, QString function,
                                                    base::ValueList args) {
        if (!m_loaded.contains(site->key)) co_return std::nullopt;
        m_calls.push_back({site->key, function, args});
        ++m_inFlight;
        m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
        const int delay = m_delays.value(site->key);
        if (delay > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        --m_inFlight;
        if (m_failing.contains(site->key)) throw std::runtime_error("the site call failed");
        const auto handler = m_handlers.find(site->key + '/' + function);
        if (handler == m_handlers.end()) co_return base::Value();
        co_return (*handler)(args);
    }

    QHash<QString, Handler> m_handlers;
    QHash<QString, int> m_delays;
    QHash<QString, bool> m_loaded;
    QStringList m_failing;
    std::vector<Call> m_calls;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

}  // namespace quenlo::runtime::test
