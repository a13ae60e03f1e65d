#pragma once

// Loading a site's script into the script host and calling its exported functions. A site's
// script is loaded and its `init` called once per site record (the record keeps the script id);
// every call then names the module by that id. UI worker only. The script host slot and the
// settings belong to start-up and must outlive this object and every call made through it.
// Failures: nothing here fails toward its caller except a SiteCall whose request fails; every
// failure is logged at error level and turns into "not loaded" or the empty result.

#include "base/value.h"
#include "base/value_future.h"
#include "runtime/script_host_access.h"
#include "runtime/settings_access.h"
#include "runtime/site_call.h"
#include "runtime/source_config.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <optional>

namespace quenlo::runtime {

class SiteScripts {
public:
    SiteScripts(ScriptHostAccess& host, SettingsAccess& settings);
    SiteScripts(const SiteScripts&) = delete;
    SiteScripts& operator=(const SiteScripts&) = delete;

    // True when the site's script is loaded (its script id is set): loads it and calls its
    // `init` with {"skey", "stype", "ext"} unless the id is set already. Uses that start while
    // a load and its init run wait for them, so no function is called before `init` has
    // answered and `init` runs once. Never fails.
    QCoro::Task<bool> ensureSiteScriptLoaded(SitePtr site);

    // The reply of `functionName` called with `args` once the script is loaded, decoded from the
    // host's message form; none when the script could not be loaded. Fails when the request
    // itself fails (a host that was closed).
    QCoro::Task<std::optional<base::Value>> callSite(SitePtr site, QString functionName,
                                                     base::ValueList args);

    // The reply map of `file` called with [text]: an empty map when the script is not loaded,
    // the reply is not a map (or a JSON text of one), or anything fails.
    QCoro::Task<base::ValueMap> callSiteFile(SitePtr site, QString text);

    // callSite in the form the result loaders, router and search take.
    SiteCall siteCall();

    // The unit name under which a site's script is evaluated: for an inline script ("//bb",
    // "//bc") the file "eval_<key>.js" beside the configuration document, else the script address.
    static QString unitNameFor(const SiteSource& site, const QString& configAddress);

private:
    ScriptHostAccess& m_host;
    SettingsAccess& m_settings;
    // The loads running now, by site; each resolves with whether the site loaded.
    std::map<const SiteSource*, base::ValueFuture> m_loading;
};

}  // namespace quenlo::runtime
