#include "runtime/script_api_installer.h"

#include "app/records_database.h"
#include "app/script_storage_rows.h"
#include "base/app_log.h"
#include "script/apis/api_test_support.h"
#include "support/rsa_test_keys.h"

#include <QFile>
#include <QTemporaryDir>

namespace quenlo::runtime {
namespace {

using base::Value;
using base::ValueList;

// Every global in the order the installer sets it: its kind ("class": the members are methods
// of its instances) and the members a script calls.
struct GlobalApi {
    const char* name;
    const char* kind;
    const char* members;
};
const GlobalApi kGlobals[] = {
    {"evalX", "function", ""},
    {"console", "object", "log debug"},
    {"local", "object", "get set del read write remove"},
    {"reqCancel", "function", ""},
    {"req", "function", ""},
    {"alertX", "function", ""},
    {"gbk", "object", "encode decode"},
    {"utf8", "object", "encode decode"},
    {"rsaX", "function", ""},
    {"aesX", "function", ""},
    {"desX", "function", ""},
    {"md5X", "function", ""},
    {"clipboard", "object", "get set"},
    {"openUrl", "function", ""},
    {"verX", "function", ""},
    {"JSTimer", "class", "delay clear"},
    {"setTimeout", "function", ""},
    {"clearTimeout", "function", ""},
    {"setInterval", "function", ""},
    {"clearInterval", "function", ""},
    {"JSProxyStream", "class", "head write done error"},
    {"JSFile", "class", "path open read shared write flush size exist close move copy delete"},
    {"JSDom", "class",
     "body documentElement getElementsByClassName getElementById getElementsByTagName "
     "querySelector querySelectorAll"},
    {"js2Proxy", "function", ""},
};

// The start script shows what it found: the files root is set up (its file lands under the
// documents folder), the loopback server is bound (its proxy address holds the port), and it
// runs as a module (its export would not parse otherwise).
const char kStartScript[] =
    "export const started = true;"
    "globalThis.proxied = js2Proxy(false, '1', 'site', 'http://a.test/', {});"
    "globalThis.marked = (async () => { const f = new JSFile('start/mark.txt');"
    "  await f.open('w'); await f.write(md5X('start')); await f.close(); })();";

// Pages and sites the installer's sink needs none of.
class QuietSink : public script::ScriptUiSink {
public:
    QCoro::Task<bool> confirmOpenAddress(QUrl) override { co_return false; }
    bool launchAddress(const QUrl&) override { return false; }
    std::optional<QByteArray> assetBytes(const QString&) override { return std::nullopt; }
    std::optional<QString> assetText(const QString&) override { return std::nullopt; }
};

class ScriptApiInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        setenv("UI_TEST", "true", 1);
        client = std::make_unique<ScriptHostClient>(script::test::noSources);
        script::test::finish(database.openAt(documents.filePath(".quenlo/open_app_db_v9.db")));
    }
    void TearDown() override {
        if (client->isSpawned()) {
            EXPECT_EQ(script::test::finish(client->sendCloseRequest()), Value(true));
        }
        client.reset();
    }
    InstalledScriptApis install(QString rsaDefaultKey = {}) {
        std::optional<InstalledScriptApis> result;
        auto run = [](ScriptHostClient& c, ScriptApiServices s,
                      std::optional<InstalledScriptApis>* out) -> QCoro::Task<Value> {
            *out = co_await installScriptApis(c, std::move(s));
            co_return Value();
        };
        ScriptApiServices services;
        services.ui = &sink;
        services.storage = &rows;
        services.sources = sources();
        services.documentsDirectory = documents.path();
        services.rsaDefaultKey = std::move(rsaDefaultKey);
        script::test::finish(run(*client, std::move(services), &result));
        return std::move(*result);
    }
    script::ScriptSourceLoader sources() {
        return [this](QString address) -> QCoro::Task<QString> {
            co_return address == QLatin1String(kStartScriptAddress) ? startScript : QString();
        };
    }
    Value eval(const QString& code) {
        return script::test::finish(client->evaluateInScriptHost(code));
    }

    QString startScript = QString::fromLatin1(kStartScript);
    QTemporaryDir documents;
    app::RecordsDatabase database;
    app::RecordsStorageRows rows{database};
    QuietSink sink;
    std::unique_ptr<ScriptHostClient> client;
};

TEST_F(ScriptApiInstallerTest, SetsEveryGlobalInOrderThenRunsTheStartScriptAsAModule) {
    const InstalledScriptApis installed = install();
    EXPECT_EQ(installed.documentsDirectory, documents.path());
    ASSERT_TRUE(installed.assetPort);
    EXPECT_TRUE(installed.startScriptValue.isMap())
        << toJson(installed.startScriptValue).toStdString();

    ValueList names;
    for (const GlobalApi& api : kGlobals) names.push_back(QString::fromLatin1(api.name));
    // The globals as the context holds them, in the order they were set.
    EXPECT_EQ(eval(QStringLiteral("(() => { const wanted = %1;"
                                  "  return Object.getOwnPropertyNames(globalThis)"
                                  "    .filter((n) => wanted.includes(n)); })()")
                       .arg(toJsonText(Value(names)))),
              Value(names));
    // Each global's kind, and those of its members that are not functions.
    for (const GlobalApi& api : kGlobals) {
        const QString check = QStringLiteral(
                                  "(() => { const g = globalThis.%1;"
                                  "  const holder = '%2' === 'class' ? g.prototype : g;"
                                  "  const kind = typeof g === 'function' && '%2' === 'class' &&"
                                  "    g.toString().startsWith('class') ? 'class' : typeof g;"
                                  "  return [kind, '%3'.split(' ').filter((m) => m &&"
                                  "    typeof holder[m] !== 'function')]; })()")
                                  .arg(QString::fromLatin1(api.name), QString::fromLatin1(api.kind),
                                       QString::fromLatin1(api.members));
        EXPECT_EQ(eval(check), Value(ValueList{QString::fromLatin1(api.kind), ValueList{}}))
            << api.name;
    }

    // The UI worker's functions give promises; the host's answer as themselves.
    EXPECT_EQ(eval("[alertX({}), local.get('a', 'b'), clipboard.get(), openUrl('x:y'),"
                   " md5X('a'), verX().ver].map((v) => v instanceof Promise)"),
              Value(ValueList{true, true, true, true, false, false}));

    ASSERT_GT(installed.loopbackPort, 0);
    EXPECT_TRUE(eval("proxied").textOr("").startsWith(
        QStringLiteral("http://127.0.0.1:%1/jp/").arg(installed.loopbackPort)))
        << toJson(eval("proxied")).toStdString();
    eval("marked");
    QFile mark(documents.filePath("quenlo_fs/start/mark.txt"));
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly)) << mark.fileName().toStdString();
    EXPECT_EQ(mark.readAll(), "ea2b2676c28c0db26d39331a336c6b92" /* md5 of "start" */);
}

TEST_F(ScriptApiInstallerTest, TheCipherFunctionsDecryptDollarTextsWithTheKeyGivenAtInstall) {
    const auto& keys = test::rsaTestKeys();
    const QByteArray signature =
        test::runOpenssl({"pkeyutl", "-sign", "-inkey", keys.privatePath}, "hidden text");
    install(keys.spkiPublic);
    const QString call = QStringLiteral(
        "aesX('AES/CBC/PKCS7', true, '%1', false, '0123456789abcdef', 'fedcba9876543210', true)");
    EXPECT_EQ(eval(call.arg("$" + QString::fromLatin1(signature.toBase64()))),
              eval(call.arg("hidden text")));
}

TEST_F(ScriptApiInstallerTest, AFailingStartScriptIsLoggedAndStopsNothing) {
    startScript = QStringLiteral("export const x = ;");
    base::LogCapture log(base::LogLevel::Error);
    const InstalledScriptApis installed = install();
    EXPECT_EQ(installed.startScriptValue, Value());
    const QStringList errors = log.messages(base::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
    EXPECT_TRUE(errors[0].startsWith("SyntaxError")) << errors[0].toStdString();
    EXPECT_EQ(eval("typeof JSDom"), Value("function"));
}

}  // namespace
}  // namespace quenlo::runtime
