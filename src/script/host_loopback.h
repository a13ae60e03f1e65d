#pragma once

// The loopback server as the script host worker sees it. The server itself (its routes need the
// server framework, which the script layer does not know) is made by the site runtime and handed
// to the host as a factory in ScriptHostStart.

#include <functional>
#include <memory>

namespace quenlo::script {

class ScriptHostWorker;

// Lives on the script host worker; made there on the first start request and destroyed before
// the runtime closes.
class HostLoopback {
public:
    virtual ~HostLoopback() = default;
    // Binds the server and gives its port: with resume, the port bound last time if it can be
    // bound again, else (and without resume) a free port. Throws when no port can be bound.
    virtual int start(bool resume) = 0;
};

// Called on the script host worker with the worker the server is to serve.
using HostLoopbackFactory = std::function<std::unique_ptr<HostLoopback>(ScriptHostWorker& host)>;

}  // namespace quenlo::script
