// quenlo-host: the real script host, with every script API installed and the loopback server on a
// free port, without the UI. It loads one site script, runs the calls named on the command line
// in order, prints each reply as one line of JSON on stdout, and exits non-zero with the error on
// stderr when a call fails. The first line on stderr is always "port <N>".
//
// Calls go to the script's exports directly through the host protocol (a load, then one call per
// command); --config needs the site runtime's configuration loaders, which this program does not
// have yet.

#include "app/records_database.h"
#include "app/script_storage_rows.h"
#include "app/settings_store.h"
#include "base/app_log.h"
#include "base/json.h"
#include "base/value_future.h"
#include "platform/app_directories.h"
#include "runtime/script_api_installer.h"
#include "runtime/script_host_client.h"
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
    "          search KEYWORD [PAGE] | eval CODE | serve\n";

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
    {"play", 2, 2}, {"search", 1, 2}, {"eval", 1, 1},     {"serve", 0, 0},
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
        if (command.name == QLatin1String("search") && n == 2) integerText(command.args[1], "PAGE");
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

// A script file by its path (or file: address), or an inline "//bb" script itself; "" when it
// cannot be read. Called on the UI worker and on the host worker: it keeps no state.
QCoro::Task<QString> loadScriptText(QString address) {
    if (address.startsWith(QLatin1String("//bb"))) co_return address;
    const QUrl url(address);
    QFile file(url.isLocalFile() ? url.toLocalFile() : address);
    if (!file.open(QIODevice::ReadOnly)) co_return QString();
    co_return QString::fromUtf8(file.readAll());
}

// No window, no launcher, no asset bundle: dialogs show nothing, addresses are not opened, and
// the clipboard is the program's own.
class HeadlessUiSink : public script::ScriptUiSink {
public:
    QString clipboardText() override { return m_clipboard; }
    void setClipboardText(const QString& text) override { m_clipboard = text; }
    QCoro::Task<bool> confirmOpenAddress(QUrl) override { co_return false; }
    bool launchAddress(const QUrl&) override { return false; }
    std::optional<QByteArray> assetBytes(const QString&) override { return std::nullopt; }
    std::optional<QString> assetText(const QString&) override { return std::nullopt; }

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

// The argument list of a site function for a command (its arguments checked when parsed).
ValueList siteArguments(const HostOptions& options, const Command& command) {
    const QStringList& a = command.args;
    if (command.name == QLatin1String("init"))
        return {ValueMap{{QStringLiteral("skey"), options.key},
                         {QStringLiteral("stype"), Value(static_cast<long long>(options.type))},
                         {QStringLiteral("ext"), options.ext}}};
    if (command.name == QLatin1String("home")) return {true};
    if (command.name == QLatin1String("category")) {
        const Value filters = a.size() == 3 ? base::parseJson(a[2]) : Value(ValueMap{});
        return {a[0], Value(static_cast<long long>(a[1].toLongLong())), a.size() == 3, filters};
    }
    if (command.name == QLatin1String("detail")) return {a[0]};
    if (command.name == QLatin1String("play")) return {a[0], a[1], ValueList{}};
    // search
    return {a[0], false, Value(static_cast<long long>(a.size() == 2 ? a[1].toLongLong() : 1))};
}

// One command; false when it failed (its errors written to stderr).
QCoro::Task<bool> runCommand(runtime::ScriptHostClient& client, const HostOptions& options,
                             std::optional<std::int64_t> scriptId, const Command& command) {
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
        if (command.name == QLatin1String("eval")) {
            reply = co_await client.evaluateInScriptHost(command.args[0]);
        } else {
            ValueMap call{{script::host::kScriptOpKey, script::host::kScriptCall},
                          {script::host::kScriptIdKey, Value(static_cast<long long>(*scriptId))},
                          {script::host::kFunctionNameKey, command.name},
                          {script::host::kScriptArgsKey,
                           script::encodeForWorker(Value(siteArguments(options, command)))}};
            reply = co_await sendScriptRequest(client, std::move(call));
        }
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
        runtime::ScriptHostClient client(loadScriptText);

        runtime::ScriptApiServices services;
        services.ui = &sink;
        services.storage = &rows;
        services.sources = loadScriptText;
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

        bool ok = true;
        std::optional<std::int64_t> scriptId;
        if (options.config) {
            printError(
                QStringLiteral("--config is not available yet: it needs the site runtime's "
                               "configuration loaders; load the site with --script"));
            ok = false;
        } else if (options.script) {
            QString text = co_await loadScriptText(*options.script);
            if (text.isEmpty()) {
                printError(QStringLiteral("the script cannot be loaded: ") + *options.script);
                ok = false;
            } else {
                scriptId = co_await loadSite(client, options);
                ok = scriptId.has_value();
            }
        }
        for (const Command& command : options.commands) {
            if (!ok) break;
            ok = co_await runCommand(client, options, scriptId, command);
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
