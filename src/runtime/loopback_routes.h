#pragma once

// The loopback server: the script proxy route and the small routes (/check, /time, /test, /down)
// over the server framework, run inside the script host worker; and the UI worker's call that has
// the host start it.
//
// Security: the server binds 127.0.0.1 only and answers 403 to a request whose Host header is not
// 127.0.0.1 or localhost with the server's own port (so no web page reaches it through a rebound
// DNS name), and the proxy route answers 403 unless the uuid segment is this process's proxy
// token (script/proxy_address.h).

#include "runtime/loopback_options.h"
#include "runtime/script_host_client.h"
#include "script/host_loopback.h"
#include "script/script_host.h"
#include "server/handler.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace quenlo::platform {
class HttpServer;
}

namespace quenlo::runtime {

// The server of one script host worker; lives on that worker. The routes find site modules
// through the host worker that it serves, which outlives it.
class LoopbackServer final : public script::HostLoopback {
public:
    LoopbackServer(script::ScriptHostWorker& host, LoopbackOptions options);
    ~LoopbackServer() override;

    // startLoopbackServer on the host side: with resume, first the port bound last (the old
    // listener closed first, the port bound shared), else a free port. Sets the worker's
    // loopback port. Throws std::runtime_error when no port can be bound.
    int start(bool resume) override;
    int port() const { return m_port; }
    // The routes with the Host check (and the request log when asked for): what the server serves.
    server::Handler handler() const { return m_handler; }

    // What the handlers keep while they run (defined with the routes).
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    server::Handler m_handler;
    std::unique_ptr<platform::HttpServer> m_server;
    int m_port = 0;
};

// The factory that the script host client hands the host worker.
script::HostLoopbackFactory loopbackServerFactory(LoopbackOptions options);

// UI worker: has the script host start (resume false) or re-bind (resume true) its loopback
// server, and gives the bound port. Throws the host's error (script::ScriptException) when it
// could not bind, or when the host is not running.
QCoro::Task<int> startLoopbackServer(ScriptHostClient& client, bool resume);

}  // namespace quenlo::runtime
