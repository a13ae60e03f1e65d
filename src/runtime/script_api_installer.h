#pragma once

// The one place where the script context gets its globals: start-up runs installScriptApis once,
// right after making the script host client. It starts the script host, sets every global in
// its fixed order through one global setter, tells the host where its files live and which UI
// worker port serves the app's assets, has it start the loopback server, and evaluates the start
// script.

#include "base/worker_mailbox.h"
#include "runtime/script_host_client.h"
#include "script/api_local.h"
#include "script/api_request.h"
#include "script/script_host.h"
#include "script/script_ui_sink.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace quenlo::runtime {

// The address of the start script among the app's assets, also its unit name.
inline constexpr char kStartScriptAddress[] = "assets://js/app.js";

// What the installed APIs use on the UI worker. The sink and the rows must outlive the script
// host.
struct ScriptApiServices {
    script::ScriptUiSink* ui = nullptr;
    script::ScriptStorageRows* storage = nullptr;
    // Texts of script addresses: `evalX` carries it into the host, and the start script is read
    // with it on the UI worker.
    script::ScriptSourceLoader sources;
    // `req`'s special addresses and their loader (run on the host); unset, none is special.
    script::RequestApiHooks requestHooks;
    // The public key of the "$" rule (the setting `rsa_default_key`), read on the UI worker when
    // the installer runs; the cipher functions run on the host and keep this copy.
    QString rsaDefaultKey;
    // The documents folder; empty: the application documents directory.
    QString documentsDirectory;
};

// What start-up keeps once the installer has run (UI worker).
struct InstalledScriptApis {
    // The UI worker's asset port; the host sends asset requests to it for as long as it lives.
    std::unique_ptr<base::ReceivePort> assetPort;
    QString documentsDirectory;
    // The loopback server's port, for the UI worker's loopback addresses.
    int loopbackPort = 0;
    // The start script's value (its engine references released), or none when it failed.
    base::Value startScriptValue;
};

// Runs the installers one after the other in their fixed order on the UI worker. Any failure
// before the start script (a global that cannot be set, no documents folder: "Unable to get
// application documents directory", a failed set-up request, a loopback server that cannot
// bind) is thrown to the caller; the start script's failures are logged and leave
// startScriptValue none.
QCoro::Task<InstalledScriptApis> installScriptApis(ScriptHostClient& client,
                                                   ScriptApiServices services);

}  // namespace quenlo::runtime
