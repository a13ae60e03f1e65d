// quenlo-host: the real script host, with every script API installed and the loopback server on a
// free port, without the UI. It loads one site script, runs the calls named on the command line
// in order, prints each reply as one line of JSON on stdout, and exits non-zero with the error on
// stderr when a call fails. The first line on stderr is always "port <N>".
//
// Scripts and configuration documents come through the site runtime's source loaders, which
// admit what the app admits: "assets://" from the bundle beside the program, http(s), the
// code-hosting forms, and for scripts an inline "//bb" or "//bc" text. A file path (or file:
// address) is this tool's own addition for both; the app admits none. With --script the
// calls go to the script's exports directly through the host protocol (a load, then one call per
// command); with --config the document is parsed and the calls go through the site-call
// wrappers, as the app makes them.

#include "app/records_database.h"
#include "app/script_storage_rows.h"
#include "app/settings_store.h"
#include "app/shell/store_settings_access.h"
#include "base/app_log.h"
#include "base/json.h"
#include "base/special_addresses.h"
#include "base/value_future.h"
#include "platform/app_directories.h"
#include "runtime/config_document.h"
#include "runtime/script_api_installer.h"
#include "runtime/script_host_access.h"
#include "runtime/script_host_client.h"
#include "runtime/site_scripts.h"
#include "runtime/source_loaders.h"
#include "script/cross_worker.h"
#include "script/host_protocol.h"
#include "script/script_reference.h"
#include "script/script_ui_sink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace quenlo;
using base::Value;
using base::ValueList;
using base::ValueMap;

constexpr char kUsage[] =
    "usage: quenlo-host [--documents DIR] (--script PATH_OR_ADDRESS [--key KEY] [--type N]\n"
    "                   [--ext JSON] | --config ADDRESS --site KEY) COMMAND [ARGS]\n"
    "                   [-- COMMAND [ARGS] ...]\n"
    "       quenlo-host [--documents DIR] eval CODE\n"
    "commands: init | home | category TID PAGE [FILTERS_JSON] | detail ID | play FLAG ID |\n"
    "          search KEYWORD [PAGE] | dir PATH [PAGE] | file PATH | support TEXT | eval CODE |\n"
    "          serve\n"
    "addresses: --config takes what the app takes as a configuration address (assets://,\n"
    "          github://, gitee://, http(s)://); --script that, or an inline //bb or //bc text.\n"
    "          Both also take a file path or file: address, which the app does not admit.\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The commands with the number of arguments each takes.
struct CommandEntry {
    const char* name;
    int minArgs;
    int maxArgs;
};
constexpr CommandEntry kCommands[] = {
    {"init", 0, 0}, {"home", 0, 0},   {"category", 2, 3}, {"detail", 1, 1},
    {"play", 2, 2}, {"search", 1, 2}, {"dir", 1, 2},      {"file", 1, 1},
    {"eval", 1, 1}, {"serve", 0, 0},  {"support", 1, 1},
};

struct Command {
    QString name;
    QStringList args;
};

struct HostOptions {
    QString documents;
    std::optional<QString> script;
    QString key = QStringLiteral("site");
    std::int64_t type = 1;
    Value ext = QString();
    std::optional<QString> config;
    QString site;
    std::vector<Command> commands;
};

std::int64_t integerText(const QString& text, const char* what) {
    bool ok = false;
    const std::int64_t n = text.toLongLong(&ok);
    if (!ok) throw UsageError(std::string(what) + " is not an integer: " + text.toStdString());
    return n;
}

Value jsonText(const QString& text, const char* what) {
    try {
        return base::parseJson(text);
    } catch (...) {
        throw UsageError(std::string(what) + " is not JSON: " + text.toStdString());
    }
}

void checkCommand(const Command& command) {
    for (const CommandEntry& entry : kCommands) {
        if (command.name != QLatin1String(entry.name)) continue;
        const auto n = command.args.size();
        if (n < entry.minArgs || n > entry.maxArgs)
            throw UsageError("wrong number of arguments for " + command.name.toStdString());
        if (command.name == QLatin1String("category")) {
            integerText(command.args[1], "PAGE");
            if (n == 3 && !jsonText(command.args[2], "FILTERS_JSON").isMap())
                throw UsageError("FILTERS_JSON is not a JSON object");
        }
        if ((command.name == QLatin1String("search") || command.name == QLatin1String("dir")) &&
            n == 2)
            integerText(command.args[1], "PAGE");
        return;
    }
    throw UsageError("unknown command: " + command.name.toStdString());
}

HostOptions parseCommandLine(const QStringList& arguments) {
    HostOptions options;
    bool keyed = false;
    int i = 1;
    auto value = [&](const QString& option) {
        if (i + 1 >= arguments.size()) throw UsageError(option.toStdString() + " needs a value");
        i += 2;
        return arguments[i - 1];
    };
    while (i < arguments.size() && arguments[i].startsWith(QLatin1String("--")) &&
           arguments[i] != QLatin1String("--")) {
        const QString option = arguments[i];
        if (option == QLatin1String("--documents")) {
            options.documents = value(option);
        } else if (option == QLatin1String("--script")) {
            options.script = value(option);
        } else if (option == QLatin1String("--key")) {
            options.key = value(option);
            keyed = true;
        } else if (option == QLatin1String("--type")) {
            options.type = integerText(value(option), "--type");
            keyed = true;
        } else if (option == QLatin1String("--ext")) {
            options.ext = jsonText(value(option), "--ext");
            keyed = true;
        } else if (option == QLatin1String("--config")) {
            options.config = value(option);
        } else if (option == QLatin1String("--site")) {
            options.site = value(option);
        } else {
            throw UsageError("unknown option: " + option.toStdString());
        }
    }
    Command current;
    for (; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--")) {
            options.commands.push_back(std::move(current));
            current = {};
        } else if (current.name.isEmpty()) {
            current.name = arguments[i];
        } else {
            current.args << arguments[i];
        }
    }
    options.commands.push_back(std::move(current));
    for (const Command& command : options.commands) checkCommand(command);

    if (options.script && options.config)
        throw UsageError("--script and --config exclude each other");
    if (keyed && !options.script) throw UsageError("--key, --type and --ext need --script");
    if (options.config && options.site.isEmpty()) throw UsageError("--config needs --site");
    if (!options.config && !options.site.isEmpty()) throw UsageError("--site needs --config");
    if (!options.script && !options.config &&
        (options.commands.size() != 1 || options.commands[0].name != QLatin1String("eval")))
        throw UsageError("without a site only one eval command runs");
    return options;
}

bool isInlineScript(const QString& address) {
    return address.startsWith(QLatin1String("//bb")) || address.startsWith(QLatin1String("//bc"));
}

// A file path or file: address: the tool's own source, beside the addresses the app admits.
bool isFilePath(const QString& address) {
    if (address.isEmpty() || isInlineScript(address)) return false;
    const QString scheme = QUrl(address).scheme();
    return scheme.isEmpty() || scheme == QLatin1String("file");
}

// A configuration address as the app admits it, or a file path.
bool isAdmittedConfigAddress(const QString& address) {
    return runtime::isAdmittedSourceAddress(address) || isFilePath(address);
}

void printError(const QString& text);

// A file of a script or document, read up to the app's own bound for one: its bytes, or none with
// the reason (a /dev/zero or a huge file is refused once the bound is passed, never read whole).
std::optional<QByteArray> readSourceFile(const QString& path, QString& problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.read(runtime::kMaxSourceBytes + 1);
    if (bytes.size() > runtime::kMaxSourceBytes) {
        problem = QStringLiteral("%1: larger than %2 bytes, the most a document or script may have")
                      .arg(path)
                      .arg(runtime::kMaxSourceBytes);
        return std::nullopt;
    }
    return bytes;
}

// A script or document by its address: a file path (or file: address) is read from disk, any
// other address goes to the source loaders ("" when it cannot be loaded). Why a file cannot be
// read goes to `problem` when given, else to stderr. Called on the UI worker and on the host
// worker; the loaders keep their state per thread.
QCoro::Task<QString> loadSourceText(runtime::SourceLoaders& loaders, QString address, bool config,
                                    QString* problem = nullptr) {
    // Each wait in a statement of its own: g++ 12 mishandles waits inside a conditional.
    if (isInlineScript(address) || runtime::isAdmittedSourceAddress(address)) {
        QString text;
        if (config)
            text = co_await loaders.loadConfigText(address);
        else
            text = co_await loaders.loadScriptSource(address);
        co_return text;
    }
    const QUrl url(address);
    QString why;
    const std::optional<QByteArray> bytes =
        readSourceFile(url.isLocalFile() ? url.toLocalFile() : address, why);
    if (!bytes) {
        if (problem)
            *problem = why;
        else
            printError(why);
        co_return QString();
    }
    co_return QString::fromUtf8(*bytes);
}

// The settings the site runtime reads, with the configuration address of the command line in
// place of the stored one (inline scripts are named after it).
class CommandLineSettings : public runtime::SettingsAccess {
public:
    CommandLineSettings(runtime::SettingsAccess& stored, QString configAddress)
        : m_stored(stored), m_configAddress(std::move(configAddress)) {}
    QCoro::Task<QString> readText(QString key, QString fallback) override {
        if (key == QLatin1String("api_url")) co_return m_configAddress;
        co_return co_await m_stored.readText(std::move(key), std::move(fallback));
    }
    QCoro::Task<void> writeText(QString key, QString value) override {
        co_await m_stored.writeText(std::move(key), std::move(value));
    }

private:
    runtime::SettingsAccess& m_stored;
    const QString m_configAddress;
};

// No window and no launcher: dialogs show nothing, addresses are not opened, and the clipboard
// is the program's own. Assets are the files of the bundle folder beside the program.
class HeadlessUiSink : public script::ScriptUiSink {
public:
    QString clipboardText() override { return m_clipboard; }
    void setClipboardText(const QString& text) override { m_clipboard = text; }
    QCoro::Task<bool> confirmOpenAddress(QUrl) override { co_return false; }
    bool launchAddress(const QUrl&) override { return false; }
    std::optional<QByteArray> assetBytes(const QString& path) override {
        QFile file(runtime::bundleFilePath(QString(), path));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }
    std::optional<QString> assetText(const QString& path) override {
        const std::optional<QByteArray> bytes = assetBytes(path);
        if (!bytes) return std::nullopt;
        return QString::fromUtf8(*bytes);
    }

private:
    QString m_clipboard;
};

// SIGINT and SIGTERM end `serve`: the handler writes to a pipe that the loop watches.
int g_signalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

QCoro::Task<void> serveUntilInterrupted() {
    if (::pipe(g_signalPipe) != 0) throw std::runtime_error("no pipe for the stop signals");
    base::ValuePromise stopped;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated,
                     [stopped] { stopped.resolve(Value()); });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    co_await stopped.future();
}

void printLine(const Value& value) {
    std::printf("%s\n", base::toJson(value).constData());
    std::fflush(stdout);
}

void printError(const QString& text) {
    std::fprintf(stderr, "quenlo-host: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

QCoro::Task<Value> sendScriptRequest(runtime::ScriptHostClient& client, ValueMap request) {
    request.insert(script::host::kTypeKey, script::host::kHostScript);
    co_return script::decodeReply(co_await client.sendToScriptHost(std::move(request)));
}

// The site a run calls: its key, type and ext (the init arguments), and with --config its record
// of the configuration, which the site-call wrappers load and initialise.
struct CalledSite {
    QString key;
    std::int64_t type = 1;
    Value ext;
    runtime::SitePtr record;
    std::optional<std::int64_t> scriptId;  // --script: the id of the loaded script
};

// The argument list of a site function for a command (its arguments checked when parsed).
ValueList siteArguments(const CalledSite& site, const Command& command) {
    const QStringList& a = command.args;
    if (command.name == QLatin1String("init"))
        return {ValueMap{{QStringLiteral("skey"), site.key},
                         {QStringLiteral("stype"), Value(static_cast<long long>(site.type))},
                         {QStringLiteral("ext"), site.ext}}};
    if (command.name == QLatin1String("home")) return {true};
    if (command.name == QLatin1String("category")) {
        const Value filters = a.size() == 3 ? base::parseJson(a[2]) : Value(ValueMap{});
        return {a[0], Value(static_cast<long long>(a[1].toLongLong())), a.size() == 3, filters};
    }
    if (command.name == QLatin1String("detail")) return {a[0]};
    if (command.name == QLatin1String("play")) return {a[0], a[1], ValueList{}};
    if (command.name == QLatin1String("dir"))
        return {a[0], Value(static_cast<long long>(a.size() == 2 ? a[1].toLongLong() : 1))};
    if (command.name == QLatin1String("file")) return {a[0]};
    if (command.name == QLatin1String("support")) return {a[0]};
    // search
    return {a[0], false, Value(static_cast<long long>(a.size() == 2 ? a[1].toLongLong() : 1))};
}

// The reply of one site function: through the site-call wrappers for a configured site, else
// straight to the loaded script. Fails when the request fails or the script cannot be loaded.
QCoro::Task<Value> callSiteFunction(runtime::ScriptHostClient& client,
                                    runtime::SiteScripts& scripts, const CalledSite& site,
                                    const Command& command) {
    if (site.record) {
        std::optional<Value> reply =
            co_await scripts.callSite(site.record, command.name, siteArguments(site, command));
        if (!reply) throw std::runtime_error("the script of the site cannot be loaded");
        co_return std::move(*reply);
    }
    ValueMap call{{script::host::kScriptOpKey, script::host::kScriptCall},
                  {script::host::kScriptIdKey, Value(static_cast<long long>(*site.scriptId))},
                  {script::host::kFunctionNameKey, command.name},
                  {script::host::kScriptArgsKey,
                   script::encodeForWorker(Value(siteArguments(site, command)))}};
    co_return co_await sendScriptRequest(client, std::move(call));
}

// One command; false when it failed (its errors written to stderr).
QCoro::Task<bool> runCommand(runtime::ScriptHostClient& client, runtime::SiteScripts& scripts,
                             const CalledSite& site, const Command& command) {
    if (command.name == QLatin1String("serve")) {
        co_await serveUntilInterrupted();
        co_return true;
    }
    // The host logs a failing script call and answers it with null: a call whose run logged an
    // error failed.
    base::LogCapture capture(base::LogLevel::Error);
    std::optional<QString> failure;
    try {
        Value reply;
        if (command.name == QLatin1String("eval"))
            reply = co_await client.evaluateInScriptHost(command.args[0]);
        else
            reply = co_await callSiteFunction(client, scripts, site, command);
        const QStringList errors = capture.messages(base::LogLevel::Error);
        if (errors.isEmpty()) printLine(reply);
        script::releaseAllIn(reply);
        if (!errors.isEmpty()) failure = errors.join(QLatin1Char('\n'));
    } catch (...) {
        failure = base::describeCurrentException();
    }
    if (failure) printError(command.name + QStringLiteral(" failed: ") + *failure);
    co_return !failure;
}

// Loads the site's script in the host: its script id, or none (the reason written to stderr).
QCoro::Task<std::optional<std::int64_t>> loadSite(runtime::ScriptHostClient& client,
                                                  const HostOptions& options) {
    ValueList load{*options.script, *options.script, options.key,
                   Value(static_cast<long long>(options.type))};
    ValueMap request{{script::host::kScriptOpKey, script::host::kScriptLoad},
                     {script::host::kScriptArgsKey, script::encodeForWorker(Value(load))}};
    base::LogCapture capture(base::LogLevel::Error);
    const Value id = co_await sendScriptRequest(client, std::move(request));
    if (id.isInt()) co_return id.toInt();
    const QStringList why = capture.messages(base::LogLevel::Error);
    printError(QStringLiteral("the script cannot be loaded: ") + *options.script +
               (why.isEmpty() ? QString() : QStringLiteral(": ") + why.join(QStringLiteral("; "))));
    co_return std::nullopt;
}

// The site of the key in the configuration, in the order video (its push agent first), read,
// comic, music, pan; null when no section has it.
runtime::SitePtr findConfiguredSite(const runtime::SourceConfig& config, const QString& key) {
    if (config.video.pushAgent && config.video.pushAgent->key == key) return config.video.pushAgent;
    for (const runtime::SiteList* sites :
         {&config.video.sites, &config.read.sites, &config.comic.sites, &config.music.sites,
          &config.pan.sites})
        if (runtime::SitePtr site = runtime::findSite(*sites, key)) return site;
    return nullptr;
}

// The configured site of --config and --site: its record, or none (the reason on stderr).
QCoro::Task<std::optional<CalledSite>> configuredSite(runtime::SourceLoaders& loaders,
                                                      runtime::SettingsAccess& settings,
                                                      const HostOptions& options) {
    runtime::ConfigDocumentSource source = loaders.configDocumentSource(settings);
    source.isAdmittedAddress = &isAdmittedConfigAddress;
    source.loadConfigText = [&loaders](QString address) -> QCoro::Task<runtime::ConfigText> {
        runtime::ConfigText loaded;
        loaded.text = co_await loadSourceText(loaders, std::move(address), true);
        co_return loaded;
    };
    base::LogCapture capture(base::LogLevel::Error);
    const runtime::ConfigParseResult parsed = co_await runtime::parseSourceConfig(source, settings);
    if (parsed.outcome != runtime::ConfigOutcome::Loaded) {
        printError(QStringLiteral("the configuration cannot be used: ") + parsed.problem);
        co_return std::nullopt;
    }
    runtime::SitePtr site = findConfiguredSite(*parsed.config, options.site);
    if (!site) {
        printError(QStringLiteral("the configuration has no site ") + options.site);
        co_return std::nullopt;
    }
    co_return CalledSite{site->key, site->type, site->ext, site, std::nullopt};
}

QCoro::Task<int> runHost(HostOptions options) {
    try {
        const QString documents =
            options.documents.isEmpty() ? platform::appDocumentsDirectory() : options.documents;
        if (!QDir().mkpath(documents + QStringLiteral("/.quenlo")))
            throw std::runtime_error("cannot make the data folder under " +
                                     documents.toStdString());
        app::RecordsDatabase database;
        co_await database.openAt(documents + QStringLiteral("/.quenlo/open_app_db_v9.db"));
        app::RecordsStorageRows rows(database);
        HeadlessUiSink sink;
        runtime::SourceLoaders loaders;
        const script::ScriptSourceLoader sources = [&loaders](QString address) {
            return loadSourceText(loaders, std::move(address), false);
        };
        runtime::ScriptHostAccess host;
        runtime::ScriptHostClient& client =
            host.install(std::make_unique<runtime::ScriptHostClient>(sources));

        runtime::ScriptApiServices services;
        services.ui = &sink;
        services.storage = &rows;
        services.sources = sources;
        // `req` of a bundle or other special address gives its text, as in the app.
        services.requestHooks = {&base::matchesHiddenValue, loaders.scriptSourceLoader()};
        services.documentsDirectory = documents;
        // The "$" rule's key, as the app reads it: the setting in the documents' database.
        app::SettingsStore settings(database);
        services.rsaDefaultKey =
            co_await settings.readSetting<QString>(app::SettingKey::RsaDefaultKey, QString());
        runtime::InstalledScriptApis installed =
            co_await runtime::installScriptApis(client, std::move(services));
        std::fprintf(stderr, "port %d\n", installed.loopbackPort);
        std::fflush(stderr);
        base::setMinimumLogLevel(base::LogLevel::Error);

        app::StoreSettingsAccess stored(settings);
        CommandLineSettings siteSettings(stored, options.config.value_or(QString()));
        runtime::SiteScripts scripts(host, siteSettings);
        bool ok = true;
        CalledSite site{options.key, options.type, options.ext, nullptr, std::nullopt};
        if (options.config) {
            std::optional<CalledSite> configured =
                co_await configuredSite(loaders, siteSettings, options);
            ok = configured.has_value();
            if (configured) site = std::move(*configured);
        } else if (options.script) {
            QString problem;
            QString text = co_await loadSourceText(loaders, *options.script, false, &problem);
            if (text.isEmpty()) {
                printError(QStringLiteral("the script cannot be loaded: ") +
                           (problem.isEmpty() ? *options.script : problem));
                ok = false;
            } else {
                site.scriptId = co_await loadSite(client, options);
                ok = site.scriptId.has_value();
            }
        }
        for (const Command& command : options.commands) {
            if (!ok) break;
            ok = co_await runCommand(client, scripts, site, command);
        }
        try {
            co_await client.sendCloseRequest();
        } catch (...) {
            printError(QStringLiteral("closing the script host: ") +
                       base::describeCurrentException());
            ok = false;
        }
        co_return ok ? 0 : 1;
    } catch (...) {
        printError(base::describeCurrentException());
    }
    co_return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HostOptions options;
    try {
        options = parseCommandLine(QCoreApplication::arguments());
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quenlo-host: %s\n%s", e.what(), kUsage);
        return 2;
    }
    int exitCode = 1;
    std::optional<QCoro::Task<void>> running;
    QTimer::singleShot(0, &app, [&] {
        running.emplace([](HostOptions o, int* code) -> QCoro::Task<void> {
            *code = co_await runHost(std::move(o));
            QCoreApplication::exit(0);
        }(std::move(options), &exitCode));
    });
    app.exec();
    return exitCode;
}
