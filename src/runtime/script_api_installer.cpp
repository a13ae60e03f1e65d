#include "runtime/script_api_installer.h"

#include "base/app_log.h"
#include "platform/app_directories.h"
#include "runtime/loopback_routes.h"
#include "script/api_alert.h"
#include "script/api_cipher.h"
#include "script/api_class.h"
#include "script/api_codec.h"
#include "script/api_console.h"
#include "script/api_dom.h"
#include "script/api_file.h"
#include "script/api_proxy_stream.h"
#include "script/api_request.h"
#include "script/api_small.h"
#include "script/api_timer.h"
#include "script/cross_worker.h"
#include "script/host_protocol.h"
#include "script/proxy_address.h"
#include "script/script_error.h"
#include "script/script_reference.h"

#include <utility>

namespace quenlo::runtime {
namespace {

// The one way into the script context's globals: called with (name, value) in the host.
const QString kGlobalSetterSource = QStringLiteral("(key, val) => { this[key] = val; }");

// Module flag of the engine's evaluation: the start script is a module. (The global-eval flag
// would make the engine treat the text as a direct eval outside any function.)
constexpr int kModuleFlags = 1;

// Releases the global setter's hold on its host function when the installer leaves, also when
// an installer throws.
struct ReleaseOnExit {
    base::Value value;
    ~ReleaseOnExit() { script::releaseAllIn(value); }
};

QCoro::Task<base::Value> runStartScript(ScriptHostClient& client,
                                        const script::ScriptSourceLoader& sources) {
    const QString address = QString::fromLatin1(kStartScriptAddress);
    try {
        QString text;
        if (sources) text = co_await sources(address);
        if (text.isEmpty())
            script::throwScriptError(QStringLiteral("the start script cannot be loaded: ") +
                                     address);
        base::Value value = co_await client.evaluateInScriptHost(text, address, kModuleFlags);
        script::releaseAllIn(value);
        co_return value;
    } catch (...) {
        base::logError(base::describeCurrentException());
    }
    co_return base::Value();
}

}  // namespace

QCoro::Task<InstalledScriptApis> installScriptApis(ScriptHostClient& client,
                                                   ScriptApiServices services) {
    Q_ASSERT(services.ui && services.storage);
    script::ScriptUiSink& ui = *services.ui;
    InstalledScriptApis installed;
    installed.documentsDirectory = services.documentsDirectory.isEmpty()
                                       ? platform::appDocumentsDirectory()
                                       : services.documentsDirectory;

    // Evaluating the setter starts the host worker; it comes back as a function of the host.
    ReleaseOnExit setter;
    setter.value = co_await client.evaluateInScriptHost(kGlobalSetterSource);
    const base::Value& set = setter.value;
    co_await script::installEvalX(set, services.sources);
    co_await script::installConsoleApi(set);
    co_await script::installLocalStorage(set, *services.storage, installed.documentsDirectory);
    co_await script::installRequestApi(set, services.requestHooks);
    co_await script::installAlertX(set, ui);
    co_await script::installCodecApis(set);
    // Made outside the co_await expression: gcc 12 mishandles a capturing lambda temporary there.
    script::RsaDefaultKeySource rsaKey = [key = services.rsaDefaultKey] { return key; };
    co_await script::installCipherApis(set, std::move(rsaKey));
    co_await script::installClipboardApi(set, ui);
    co_await script::installOpenUrl(set, ui);
    co_await script::installVerX(set);

    const script::HostEvaluator evaluate = [&client](QString code) {
        return client.evaluateInScriptHost(std::move(code));
    };
    co_await script::installTimerApi(evaluate);
    co_await script::installProxyStreamApi(evaluate);
    co_await script::installFileApi(evaluate);
    co_await script::installDomApi(evaluate);
    co_await script::installJs2Proxy(set);
    script::releaseAllIn(std::exchange(setter.value, base::Value()));

    installed.assetPort = script::openAssetPort(ui);
    base::ValueMap setup{{script::host::kTypeKey, script::host::kHostSetup},
                         {script::host::kFilesBaseKey, installed.documentsDirectory},
                         {script::host::kMainPortKey, installed.assetPort->sendPortValue()}};
    script::decodeReply(co_await client.sendToScriptHost(std::move(setup)));

    installed.loopbackPort = co_await startLoopbackServer(client, false);

    installed.startScriptValue = co_await runStartScript(client, services.sources);
    co_return installed;
}

}  // namespace quenlo::runtime
