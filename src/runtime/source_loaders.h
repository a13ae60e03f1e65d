#pragma once

// The loaders that fetch the configuration document and site scripts from the addresses the app
// admits: bundled assets ("assets://"), files in a repository of one of two code-hosting services
// ("github://token@host/owner/repository/ref/path" and "gitee://..."), plain http(s) addresses,
// and http(s) addresses that carry basic-auth credentials. Credentials and tokens go out only
// after a probe without them has shown that the server demands them; basic-auth credentials go
// only over https or to a loopback address.
//
// Threads: one SourceLoaders serves the UI worker and the script host worker alike (its module
// loader runs on both). Each call runs on the calling thread's event loop and requests through
// that thread's HTTP client; the probed list is kept per thread. In the script host worker assets
// are asked of the UI worker through the asset port of the host's set-up; on any other thread they
// are read from the bundle given at construction, which only the UI worker may call.
// Failures: no loader fails; every failure is logged at error level (the address masked, the
// status when one came, the error) and gives "" or empty bytes. A network load fails when its
// answer stalls (kSourceStallTimeoutMs without a byte) or its body passes kMaxSourceBytes.

#include "base/value.h"
#include "runtime/config_document.h"
#include "runtime/settings_access.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

class QThread;

namespace quenlo::script {
class ScriptUiSink;
}

namespace quenlo::runtime {

class ScriptHostClient;

// The two code-hosting services' API roots and service A's JSON media type.
inline constexpr char kRepoServiceAApiRoot[] = "https://api.github.com";
inline constexpr char kRepoServiceAAccept[] = "application/vnd.github.v3+json";
inline constexpr char kRepoServiceBApiRoot[] = "https://gitee.com/api/v5";

// The largest configuration document or site script a load accepts. Real ones are well under
// 1 MiB; the bound keeps a hostile or broken server from filling memory (and every later start,
// the address being saved) with a body of any size. A longer body fails its load.
inline constexpr qint64 kMaxSourceBytes = 32 * 1024 * 1024;
// A load over the network fails once no byte of the answer came for this long.
inline constexpr int kSourceStallTimeoutMs = 30'000;

// The start script's address and its evaluation flags.
inline constexpr char kAppScriptAddress[] = "assets://js/app.js";
inline constexpr int kAppScriptEvalFlags = 2;

struct SourceLoaderSetup {
    QString repoApiRootA = QString::fromLatin1(kRepoServiceAApiRoot);
    QString repoApiRootB = QString::fromLatin1(kRepoServiceBApiRoot);
    // The app's bundle on the UI worker; null when assets come only from the asset port or the
    // bundle folder beside the executable. Not owned; outlives the loaders.
    script::ScriptUiSink* bundle = nullptr;
    // The folder of bundle files beside the executable ("data/assets" under the executable's
    // folder in the desktop build); empty: taken from the running program.
    QString bundleFolder;
    // The longest pause of a network load's answer before the load fails.
    int stallTimeoutMs = kSourceStallTimeoutMs;
};

class SourceLoaders {
public:
    explicit SourceLoaders(SourceLoaderSetup setup = {});
    SourceLoaders(const SourceLoaders&) = delete;
    SourceLoaders& operator=(const SourceLoaders&) = delete;

    // Text of a special or plain http(s) address: "" on any failure or for an address that fits no
    // branch.
    QCoro::Task<QString> loadConfigText(QString address);
    // The same with why it gave no text, for the configuration's own failure line.
    QCoro::Task<ConfigText> loadConfigDocument(QString address);
    // Bytes of a special or plain http(s) address; empty on failure.
    QCoro::Task<QByteArray> loadSpecialBytes(QString address);

    // An asset path ("asset/...") from the bundle: the bytes, or "" / empty when not found.
    QCoro::Task<QString> loadAssetText(QString path);
    QCoro::Task<QByteArray> loadAssetBytes(QString path);
    QCoro::Task<QString> loadBasicAuthText(QString address);
    QCoro::Task<QByteArray> loadBasicAuthBytes(QString address);
    QCoro::Task<QString> loadRepoContentsWithBearer(QString address);
    QCoro::Task<QByteArray> loadRepoBytesWithBearer(QString address);
    QCoro::Task<QString> loadRepoContentsWithToken(QString address);
    QCoro::Task<QByteArray> loadRepoBytesWithToken(QString address);

    // True when the origin of the address (without credentials) answers a probe with 401.
    QCoro::Task<bool> probeBasicAuthOrigin(QString address, QString* why = nullptr);
    // True when the repository of the split address (splitUrlUserInfo) is not public.
    QCoro::Task<bool> probeRepoWithBearer(QStringList parts);
    QCoro::Task<bool> probeRepoWithToken(QStringList parts);

    // The script text of a script address (special or plain http(s)) or of an inline script
    // ("//bb" and "//bc" texts come back unchanged); "" when not loadable.
    QCoro::Task<QString> loadScriptSource(QString address);

    // The module loader of the script host, over loadScriptSource. The loaders must outlive it.
    std::function<QCoro::Task<QString>(QString)> scriptSourceLoader();
    // The configuration edge of parseSourceConfig over these loaders and the settings, which must
    // outlive it.
    ConfigDocumentSource configDocumentSource(SettingsAccess& settings);

private:
    enum class Service { A, B };
    // `why`, when given, receives why a load gave nothing (the caller keeps it alive).
    QCoro::Task<QByteArray> loadSpecial(QString address, bool text, QString* why = nullptr);
    QCoro::Task<QByteArray> loadAsset(QString path, bool text, QString* why = nullptr);
    QCoro::Task<QByteArray> loadBasicAuth(QString address, QString* why = nullptr);
    QCoro::Task<QByteArray> loadRepo(Service service, QString address, QString* why = nullptr);
    QCoro::Task<bool> probeRepo(Service service, QStringList parts);
    QCoro::Task<QByteArray> loadPlain(QString address, QString* why = nullptr);
    QByteArray readBundleFile(const QString& path) const;
    bool probedHere(const QString& key);
    void rememberProbed(const QString& key);

    const SourceLoaderSetup m_setup;
    std::mutex m_mutex;
    std::map<QThread*, QStringList> m_probed;  // per thread; guarded by m_mutex
};

// The "api_url" setting, or the built-in configuration address when none is stored. Fails as the
// settings fail.
QCoro::Task<QString> readConfigAddress(SettingsAccess& settings);

// Admitted as configuration and script addresses: special addresses and plain http(s) addresses.
bool isAdmittedSourceAddress(const QString& address);

// The file of a bundle path ("js/app.js") in the bundle folder beside the executable
// (`folder`, or "data/assets" under the running program's folder when empty): "." and ".."
// segments are dropped, so the file always lies inside the folder. "" off the desktop build,
// which alone keeps its bundle in a folder. Any thread.
QString bundleFilePath(const QString& folder, const QString& path);

// Loads the start script and evaluates it in the script host under its own address: the value,
// or none when it cannot be loaded or fails (logged).
QCoro::Task<std::optional<base::Value>> loadAppScript(SourceLoaders& loaders,
                                                      ScriptHostClient& client);

}  // namespace quenlo::runtime
