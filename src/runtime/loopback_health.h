#pragma once

// The health check of the loopback server, run on the UI worker when the app returns to the
// foreground: a GET of /check on the known port; when that fails (or no port is known) the
// script host re-binds its server, on the same port when it can. The UI worker's loopback port is
// kept here. UI worker only.

#include "runtime/script_host_access.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quenlo::runtime {

class LoopbackHealth {
public:
    // Where the /check body of a live server is written (the error log in the app).
    using Sink = std::function<void(const QString& text)>;

    explicit LoopbackHealth(ScriptHostAccess& access, Sink sink = {});

    // The UI worker's loopback port: set from the start reply, changed only by re-binds.
    std::optional<int> port() const { return m_port; }
    void setPort(int port) { m_port = port; }

    // checkLoopbackServer. Never fails: a re-bind that fails is logged and the port stays.
    QCoro::Task<> checkLoopbackServer();
    // The lifecycle handler: on Qt::ApplicationActive schedules the check and returns at once.
    void handleApplicationState(Qt::ApplicationState state);

private:
    ScriptHostAccess& m_access;
    Sink m_sink;
    std::optional<int> m_port;
};

}  // namespace quenlo::runtime
