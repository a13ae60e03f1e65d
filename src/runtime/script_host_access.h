#pragma once

// The slot through which the site runtime reaches the process's one script host client. Start-up
// makes the slot once, hands it to everything that sends requests to the script host, and puts
// the client in when it has made it; before that, requests have no client to go to. UI worker
// only: the slot and the client live on the thread that made them.

#include "base/value.h"
#include "runtime/script_host_client.h"

#include <QCoroTask>

#include <memory>

namespace quenlo::runtime {

class ScriptHostAccess {
public:
    ScriptHostAccess() = default;
    ScriptHostAccess(const ScriptHostAccess&) = delete;
    ScriptHostAccess& operator=(const ScriptHostAccess&) = delete;

    // The client, or null while none has been made. The slot owns it.
    ScriptHostClient* client() const { return m_client.get(); }
    // Keeps the client made at start-up; a slot takes one client only, once.
    ScriptHostClient& install(std::unique_ptr<ScriptHostClient> client);

private:
    std::unique_ptr<ScriptHostClient> m_client;  // set once at start-up
};

// Sends a request to the script host through the slot's client and gives its reply as it came;
// none when no client exists yet. Fails as ScriptHostClient::sendToScriptHost does (a host that
// was never started or has been closed). The slot must outlive the call.
QCoro::Task<base::Value> callScriptHost(ScriptHostAccess& access, base::ValueMap request);

}  // namespace quenlo::runtime
