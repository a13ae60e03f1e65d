#include "runtime/script_host_access.h"

#include <QtGlobal>

namespace quenlo::runtime {

ScriptHostClient& ScriptHostAccess::install(std::unique_ptr<ScriptHostClient> client) {
    Q_ASSERT_X(client && !m_client, "ScriptHostAccess::install", "one client, installed once");
    m_client = std::move(client);
    return *m_client;
}

QCoro::Task<base::Value> callScriptHost(ScriptHostAccess& access, base::ValueMap request) {
    // Read before the first wait: the request goes to the client present when the call was made.
    ScriptHostClient* client = access.client();
    if (!client) co_return base::Value();
    co_return co_await client->sendToScriptHost(std::move(request));
}

}  // namespace quenlo::runtime
