#include "runtime/site_scripts.h"

#include "base/app_log.h"
#include "base/json.h"
#include "runtime/result_loaders.h"
#include "runtime/site_records.h"
#include "runtime/source_loaders.h"
#include "script/cross_worker.h"
#include "script/host_protocol.h"

#include <QUrl>

namespace quenlo::runtime {

using namespace script::host;

namespace {

bool isInlineScript(const QString& api) {
    return api.startsWith(QLatin1String("//bb")) || api.startsWith(QLatin1String("//bc"));
}

// Built outside the coroutines: g++ 12 rejects initializer lists inside them.
base::ValueMap loadRequest(const SiteSource& site, const QString& unitName) {
    const base::ValueList args{site.api, unitName, site.key, base::Value(site.type)};
    return base::ValueMap{{kTypeKey, kHostScript},
                          {kScriptOpKey, kScriptLoad},
                          {kScriptArgsKey, script::encodeForWorker(base::Value(args))}};
}

base::ValueMap callRequest(std::int64_t scriptId, const QString& functionName,
                           const base::ValueList& args) {
    return base::ValueMap{{kTypeKey, kHostScript},
                          {kScriptOpKey, kScriptCall},
                          {kScriptIdKey, base::Value(scriptId)},
                          {kFunctionNameKey, functionName},
                          {kScriptArgsKey, script::encodeForWorker(base::Value(args))}};
}

base::ValueList initArgs(const SiteSource& site) {
    const base::ValueMap init{{QStringLiteral("skey"), site.key},
                              {QStringLiteral("stype"), base::Value(site.type)},
                              {QStringLiteral("ext"), site.ext}};
    return base::ValueList{base::Value(init)};
}

}  // namespace

SiteScripts::SiteScripts(ScriptHostAccess& host, SettingsAccess& settings)
    : m_host(host), m_settings(settings) {}

QString SiteScripts::unitNameFor(const SiteSource& site, const QString& configAddress) {
    if (!isInlineScript(site.api)) return site.api;
    return QUrl(configAddress)
        .resolved(QUrl(QStringLiteral("./eval_") + site.key + QStringLiteral(".js")))
        .toString();
}

QCoro::Task<bool> SiteScripts::ensureSiteScriptLoaded(SitePtr site) {
    if (!site) co_return false;
    if (const auto running = m_loading.find(site.get()); running != m_loading.end()) {
        const base::ValueFuture pending = running->second;
        const base::Value loaded = co_await pending;
        co_return loaded.boolOr(false);
    }
    if (site->scriptId) co_return true;
    const base::ValuePromise done;
    m_loading.emplace(site.get(), done.future());
    try {
        QString unitName = site->api;
        if (isInlineScript(site->api)) {
            const QString configAddress = co_await readConfigAddress(m_settings);
            unitName = unitNameFor(*site, configAddress);
        }
        // Each wait in a statement of its own: g++ 12 mishandles waits nested in calls.
        base::ValueMap load = loadRequest(*site, unitName);
        const base::Value loaded = co_await callScriptHost(m_host, std::move(load));
        const base::Value id = script::decodeReply(loaded);
        if (!id.isInt() && !id.isNone())
            throw SiteResultError(QStringLiteral("the script host gave no script id"));
        if (id.isInt()) {
            site->scriptId = id.toInt();
            // A failed init leaves the site loaded: its reply is only logged.
            base::ValueMap init =
                callRequest(*site->scriptId, QStringLiteral("init"), initArgs(*site));
            const base::Value answered = co_await callScriptHost(m_host, std::move(init));
            const base::Value reply = script::decodeReply(answered);
            base::logDebug(QStringLiteral("init of ") + site->key + QStringLiteral(": ") +
                           textFormOf(reply));
        }
    } catch (...) {
        base::logError(QStringLiteral("loading the script of ") + site->key + QStringLiteral(": ") +
                       base::describeCurrentException());
    }
    m_loading.erase(site.get());
    done.resolve(base::Value(site->scriptId.has_value()));
    co_return site->scriptId.has_value();
}

QCoro::Task<std::optional<base::Value>> SiteScripts::callSite(SitePtr site, QString functionName,
                                                              base::ValueList args) {
    const bool loaded = co_await ensureSiteScriptLoaded(site);
    if (!loaded) co_return std::nullopt;
    base::ValueMap request = callRequest(*site->scriptId, functionName, args);
    const base::Value reply = co_await callScriptHost(m_host, std::move(request));
    co_return script::decodeReply(reply);
}

QCoro::Task<base::ValueMap> SiteScripts::callSiteFile(SitePtr site, QString text) {
    return runtime::callSiteFile(siteCall(), std::move(site), std::move(text));
}

SiteCall SiteScripts::siteCall() {
    return [this](SitePtr site, QString functionName, base::ValueList args) {
        return callSite(std::move(site), std::move(functionName), std::move(args));
    };
}

}  // namespace quenlo::runtime
