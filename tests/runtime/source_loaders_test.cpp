#include "runtime/source_loaders.h"

#include "fake_http_server.h"
#include "raw_http_server.h"
#include "runtime_test_support.h"

#include "base/app_log.h"
#include "runtime/script_host_client.h"
#include "script/api_small.h"
#include "script/host_protocol.h"
#include "script/request_wrapper.h"
#include "script/script_ui_sink.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>

namespace quenlo::runtime::test {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

// The app's bundle as a table of asset paths.
class FakeBundle : public script::ScriptUiSink {
public:
    std::map<QString, QByteArray> files;
    QCoro::Task<bool> confirmOpenAddress(QUrl) override { co_return false; }
    bool launchAddress(const QUrl&) override { return false; }
    std::optional<QByteArray> assetBytes(const QString& path) override {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::optional<QString> assetText(const QString& path) override {
        auto bytes = assetBytes(path);
        if (!bytes) return std::nullopt;
        return QString::fromUtf8(*bytes);
    }
};

QString authOf(const SeenHttpRequest& request) {
    return request.header(QStringLiteral("authorization"));
}

QByteArray basicOf(const char* userColonPassword) {
    return "Basic " + QByteArray(userColonPassword).toBase64();
}

class SourceLoadersTest : public ::testing::Test {
protected:
    SourceLoadersTest()
        : server([this](const SeenHttpRequest& r) { return route(r); }),
          loaders(SourceLoaderSetup{server.url("/a"), server.url("/b/api/v5"), &bundle,
                                    QStringLiteral("/nonexistent-bundle")}) {
        bundle.files["asset/config/demo.json"] = "{\"video\":[]}";
        bundle.files["asset/js/site.js"] = "export function hello() { return 'hi'; }";
    }

    // /auth/* demands "u:p+w@" (percent-decoded) once a probe has been answered 401 when
    // `authDemanded`; /a and /b are the two repository APIs with repository "own/priv" private.
    FakeAnswer route(const SeenHttpRequest& r) {
        const QUrl url(r.target);
        const QString path = url.path();
        if (path.startsWith("/auth/")) {
            if (!authDemanded) return {200, "open"};
            if (authOf(r) == basicOf("u:p+w@")) return {200, "secret text"};
            return {401, "who are you"};
        }
        if (path == "/plain.js") return {200, "export const a = 1;"};
        if (path == "/empty.json") return {200, ""};
        if (path == "/compiled.bin") return {200, QByteArray("MVQO\x01\x02\x03", 7)};
        const bool serviceA = path.startsWith("/a/repos/");
        const bool serviceB = path.startsWith("/b/api/v5/repos/");
        if (serviceA || serviceB) {
            const QUrlQuery query(url);
            const bool authorised = serviceA ? authOf(r) == "Bearer tok"
                                             : query.queryItemValue("access_token") == "tok";
            const bool isPrivate = path.contains("/own/priv/");
            if (isPrivate && !authorised) return {404, "{\"message\":\"Not Found\"}"};
            const QByteArray content =
                QByteArray("repo file of ") + query.queryItemValue("ref").toUtf8();
            QByteArray encoded = content.toBase64();
            if (serviceA) encoded.insert(8, "\n");  // service A wraps its base64 in lines
            return {200, "{\"content\":\"" + encoded.replace("\n", "\\n") + "\"}"};
        }
        return {404, "none"};
    }

    int requestsTo(const QString& prefix) const {
        int n = 0;
        for (const auto& r : server.seen())
            if (QUrl(r.target).path().startsWith(prefix)) ++n;
        return n;
    }
    bool anySent(const std::function<bool(const SeenHttpRequest&)>& test) const {
        for (const auto& r : server.seen())
            if (test(r)) return true;
        return false;
    }
    QString authAddress(const char* userInfo) const {
        return "http://" + QString::fromLatin1(userInfo) +
               "@127.0.0.1:" + QString::number(server.port()) + "/auth/c.json";
    }

    FakeBundle bundle;
    FakeHttpServer server;
    SourceLoaders loaders;
    bool authDemanded = true;
};

TEST_F(SourceLoadersTest, EachAddressKindHasItsLoader) {
    struct Case {
        const char* label;
        QString address;
        QString text;
    };
    const Case cases[] = {
        {"asset", "assets://config/demo.json", "{\"video\":[]}"},
        {"asset missing", "assets://config/none.json", ""},
        {"plain http", server.url("/plain.js"), "export const a = 1;"},
        {"plain http failing", server.url("/missing"), ""},
        {"basic auth", authAddress("u:p%2Bw%40"), "secret text"},
        {"basic auth, bad percent sequence", authAddress("u:p%2"), ""},
        {"service A private", "github://tok@x/own/priv/main/dir/f.json?raw=1", "repo file of main"},
        {"service B private", "gitee://tok@x/own/priv/dev/f.json", "repo file of dev"},
        {"repository address lacking a part", "gitee://tok@x/own/priv", ""},
        {"no branch", "ftp://example.com/c.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(runTask(loaders.loadConfigText(c.address)), c.text);
    }
    // The first "assets://" stands for "asset/", and so does every later one.
    bundle.files["asset/config/asset/demo.json"] = "both replaced";
    EXPECT_EQ(runTask(loaders.loadConfigText("assets://config/assets://demo.json")),
              "both replaced");
}

TEST_F(SourceLoadersTest, BasicAuthCredentialsFollowOnlyA401Probe) {
    const QString address = authAddress("u:p%2Bw%40");
    EXPECT_EQ(runTask(loaders.loadBasicAuthText(address)), "secret text");
    ASSERT_EQ(requestsTo("/auth/"), 2);
    EXPECT_NE(authOf(server.seen()[0]), basicOf("u:p+w@"));  // the probe carries random ones
    EXPECT_TRUE(authOf(server.seen()[0]).startsWith("Basic "));
    EXPECT_EQ(authOf(server.seen()[1]), basicOf("u:p+w@"));
    // The origin is known now: no second probe.
    EXPECT_EQ(runTask(loaders.loadBasicAuthBytes(address)), "secret text");
    EXPECT_EQ(requestsTo("/auth/"), 3);
}

TEST_F(SourceLoadersTest, AnOriginThatNeedsNoCredentialsNeverSeesThem) {
    authDemanded = false;
    EXPECT_EQ(runTask(loaders.loadBasicAuthText(authAddress("u:p%2Bw%40"))), "");
    EXPECT_EQ(requestsTo("/auth/"), 1);
    EXPECT_FALSE(anySent([](const SeenHttpRequest& r) { return authOf(r) == basicOf("u:p+w@"); }));
    // A failed probe is not remembered.
    EXPECT_FALSE(runTask(loaders.probeBasicAuthOrigin(server.url("/auth/c.json"))));
    EXPECT_EQ(requestsTo("/auth/"), 2);
}

TEST_F(SourceLoadersTest, CredentialsNeverGoOverPlainHttpToAnotherMachine) {
    // The test server stands in as the proxy in front of a remote host: whatever the loader would
    // send to that host arrives here.
    QNetworkAccessManager& client = script::sharedHttpClient();
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port()));
    server.setHandler([](const SeenHttpRequest&) { return FakeAnswer{401, "who are you"}; });
    const QString remote = "http://u:p%2Bw%40@sites.example/c.json";
    EXPECT_EQ(runTask(loaders.loadConfigText(remote)), "");
    client.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_FALSE(anySent([](const SeenHttpRequest& r) { return authOf(r) == basicOf("u:p+w@"); }));
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(SourceLoadersTest, ATokenGoesOnlyToAPrivateRepository) {
    struct Case {
        const char* label;
        QString privateAddress;
        QString publicAddress;
        std::function<bool(const SeenHttpRequest&)> carriesToken;
    };
    const Case cases[] = {
        {"service A", "github://tok@x/own/priv/main/f.json", "github://tok@x/own/pub/main/f.json",
         [](const SeenHttpRequest& r) { return authOf(r) == "Bearer tok"; }},
        {"service B", "gitee://tok@x/own/priv/main/f.json", "gitee://tok@x/own/pub/main/f.json",
         [](const SeenHttpRequest& r) { return r.target.contains("access_token=tok"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        server.setHandler([this](const SeenHttpRequest& r) { return route(r); });
        const std::size_t before = server.seen().size();
        EXPECT_EQ(runTask(loaders.loadSpecialBytes(c.privateAddress)), "repo file of main");
        EXPECT_EQ(server.seen().size() - before, 2u);  // probe, then the load
        EXPECT_FALSE(c.carriesToken(server.seen()[before]));
        EXPECT_TRUE(c.carriesToken(server.seen()[before + 1]));
        // Known private now: the next load sends no probe.
        EXPECT_EQ(runTask(loaders.loadConfigText(c.privateAddress)), "repo file of main");
        EXPECT_EQ(server.seen().size() - before, 3u);

        const std::size_t publicStart = server.seen().size();
        EXPECT_EQ(runTask(loaders.loadConfigText(c.publicAddress)), "");
        EXPECT_EQ(server.seen().size() - publicStart, 1u);
        EXPECT_FALSE(c.carriesToken(server.seen()[publicStart]));
    }
}

TEST_F(SourceLoadersTest, ScriptSources) {
    struct Case {
        const char* label;
        QString address;
        QString text;
    };
    const Case cases[] = {
        {"compiled inline text", "//bbTVZRTwEC", "//bbTVZRTwEC"},
        {"source inline text", "//bc export const a = 1;", "//bc export const a = 1;"},
        {"asset", "assets://js/site.js", "export function hello() { return 'hi'; }"},
        {"plain http", server.url("/plain.js"), "export const a = 1;"},
        {"compiled file over http", server.url("/compiled.bin"), "//bbTVZRTwECAw=="},
        {"plain text", "export const a = 1;", ""},
        {"failed fetch", server.url("/missing.js"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(runTask(loaders.loadScriptSource(c.address)), c.text);
    }
}

TEST_F(SourceLoadersTest, TheConfigurationComesFromTheStoredOrTheBuiltInAddress) {
    StoreSettings settings;
    EXPECT_EQ(runTask(readConfigAddress(settings)), "assets://config/demo.json");
    ConfigParseResult loaded =
        runTask(parseSourceConfig(loaders.configDocumentSource(settings), settings));
    EXPECT_EQ(loaded.outcome, ConfigOutcome::Loaded) << loaded.problem.toStdString();

    runTask(settings.writeText("api_url", "ftp://example.com/c.json"));
    EXPECT_EQ(runTask(parseSourceConfig(loaders.configDocumentSource(settings), settings)).outcome,
              ConfigOutcome::AddressRefused);
    runTask(settings.writeText("api_url", server.url("/missing.json")));
    EXPECT_EQ(runTask(parseSourceConfig(loaders.configDocumentSource(settings), settings)).outcome,
              ConfigOutcome::NotLoaded);
}

// A configuration that gives no text is not used, and its line says why: an empty document, a
// refused password, a server that never asked for the credentials (so they were not sent).
TEST_F(SourceLoadersTest, AConfigurationThatGivesNoTextIsLoggedWithTheReason) {
    struct Case {
        const char* name;
        QString address;
        bool authDemanded;
        QString reason;
    };
    const QString port = QString::number(server.port());
    const QString bare = "http://127.0.0.1:" + port + "/auth/c.json";
    const Case cases[] = {
        {"empty document", server.url("/empty.json"), true,
         "the server answered status 200 with an empty document"},
        {"refused password", authAddress("u:wrong"), true,
         "load of " + bare +
             " failed (status 401): The request returned an invalid status code of 401."},
        {"credentials not asked for", authAddress("u:p%2Bw%40"), false,
         "the server answered status 200 without asking for credentials; they are not sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceLoaders fresh(SourceLoaderSetup{server.url("/a"), server.url("/b/api/v5"), &bundle,
                                              QStringLiteral("/nonexistent-bundle")});
        authDemanded = c.authDemanded;
        StoreSettings settings;
        runTask(settings.writeText("api_url", c.address));
        base::LogCapture log(base::LogLevel::Warning);
        const ConfigParseResult result =
            runTask(parseSourceConfig(fresh.configDocumentSource(settings), settings));
        EXPECT_EQ(result.outcome, ConfigOutcome::NotLoaded);
        const QStringList lines = log.messages(base::LogLevel::Warning);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last().toStdString(),
                  QStringLiteral("the configuration at \"%1\" is not used: the configuration "
                                 "could not be loaded: %2")
                      .arg(maskedSourceAddressForLog(c.address), c.reason)
                      .toStdString());
    }
}

// In the script host, assets come from the UI worker's bundle through the asset port; the start
// script is evaluated under its own address.
TEST_F(SourceLoadersTest, TheScriptHostAsksTheUiWorkerForAssets) {
    using namespace script::host;
    setenv("UI_TEST", "true", 1);
    bundle.files["asset/js/app.js"] = "globalThis.started = 'yes'; 6 * 7";
    ScriptHostClient client(loaders.scriptSourceLoader());
    client.spawnScriptHostWorker();
    const auto assetPort = script::openAssetPort(bundle);
    runTask(client.sendToScriptHost(ValueMap{{kTypeKey, kHostSetup},
                                             {kFilesBaseKey, QString("/tmp/files")},
                                             {kMainPortKey, assetPort->sendPortValue()}}));

    const Value id = runTask(client.sendToScriptHost(
        ValueMap{{kTypeKey, kHostScript},
                 {kScriptOpKey, kScriptLoad},
                 {kScriptArgsKey, script::encodeForWorker(Value(ValueList{
                                      "assets://js/site.js", "assets://js/site.js", "s", 1}))}}));
    ASSERT_TRUE(id.isInt());
    const Value reply = runTask(client.sendToScriptHost(
        ValueMap{{kTypeKey, kHostScript},
                 {kScriptOpKey, kScriptCall},
                 {kScriptIdKey, id},
                 {kFunctionNameKey, QString("hello")},
                 {kScriptArgsKey, script::encodeForWorker(Value(ValueList{}))}}));
    EXPECT_EQ(script::decodeFromWorker(reply).textOr("?"), "hi");

    const std::optional<Value> value = runTask(loadAppScript(loaders, client));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->intOr(0), 42);
    bundle.files.erase("asset/js/app.js");
    EXPECT_FALSE(runTask(loadAppScript(loaders, client)).has_value());
    runTask(client.sendCloseRequest());
}

// Loads that cannot succeed end with a failure that says why: a stall (no byte for the stall
// time, before the head or mid-body), a body past the bound (declared or not), an error status, a
// cut-off body, a redirect loop. Each ends as an empty text, within the stall time, and logs the
// masked address, the status and the error.
struct FailingLoad {
    const char* name;
    QByteArray answer;
    RawHttpServer::After after;
    const char* status;  // in the log line
    const char* error;   // in the log line
};

void PrintTo(const FailingLoad& load, std::ostream* out) {
    *out << load.name;
}

class FailingLoadTest : public ::testing::TestWithParam<FailingLoad> {
protected:
    static constexpr int kStallMs = 300;
    SourceLoaders loaders{
        SourceLoaderSetup{{}, {}, nullptr, QStringLiteral("/nonexistent"), kStallMs}};
};

QByteArray head(const QByteArray& lines) {
    return "HTTP/1.1 " + lines + "\r\n\r\n";
}

TEST_P(FailingLoadTest, EndsWithItsReasonLogged) {
    const FailingLoad& load = GetParam();
    RawHttpServer server(load.answer, load.after);
    base::LogCapture log(base::LogLevel::Warning);
    const QString address = server.url("/config.json?token=secret");
    EXPECT_EQ(runTask(loaders.loadConfigText(address), 3 * kStallMs + 2000), "");
    EXPECT_EQ(runTask(loaders.loadScriptSource(address), 3 * kStallMs + 2000), "");
    const QStringList lines = log.messages(base::LogLevel::Warning);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty());
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(
            QStringLiteral("load of %1 failed (%2): ")
                .arg(server.url("/config.json?token=***"), QString::fromLatin1(load.status))))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromLatin1(load.error))) << line.toStdString();
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
    }
}

const QByteArray kOverBound(kMaxSourceBytes + 1, 'x');

const FailingLoad kFailingLoads[] = {
    {"StallBeforeTheHead", "", RawHttpServer::After::Stall, "no status",
     "The response took longer than 300 ms to arrive."},
    {"StallMidBody", head("200 OK\r\nContent-Length: 100") + "{\"video\":",
     RawHttpServer::After::Stall, "no status", "The response took longer than 300 ms to arrive."},
    {"DeclaredPastTheBound",
     head("200 OK\r\nContent-Length: " + QByteArray::number(kMaxSourceBytes + 1)) + "{",
     RawHttpServer::After::Stall, "no status", "The response body is larger than 33554432 bytes."},
    {"UndeclaredPastTheBound", head("200 OK\r\nConnection: close") + kOverBound,
     RawHttpServer::After::Close, "no status", "The response body is larger than 33554432 bytes."},
    {"ServerError", head("500 Internal Server Error\r\nContent-Length: 4") + "oops",
     RawHttpServer::After::Stall, "status 500", "invalid status code of 500"},
    {"CutOffBody", head("200 OK\r\nContent-Length: 100") + "{\"video\":",
     RawHttpServer::After::Close, "no status", "closed"},
    {"RedirectLoop", head("302 Found\r\nLocation: /config.json\r\nContent-Length: 0"),
     RawHttpServer::After::Stall, "no status", "Redirect limit exceeded"},
};
INSTANTIATE_TEST_SUITE_P(Loads, FailingLoadTest, ::testing::ValuesIn(kFailingLoads),
                         [](const auto& info) { return std::string(info.param.name); });

// A huge address is logged cut short, as the configuration's own failure line cuts it.
TEST(SourceLoadLog, AHugeAddressIsLoggedCutShort) {
    RawHttpServer server(head("500 Internal Server Error\r\nContent-Length: 0"),
                         RawHttpServer::After::Stall);
    SourceLoaders loaders{SourceLoaderSetup{{}, {}, nullptr, QStringLiteral("/nonexistent"), 300}};
    base::LogCapture log(base::LogLevel::Warning);
    const QString address = server.url("/config.json?q=" + QString(4000, QLatin1Char('a')));
    EXPECT_EQ(runTask(loaders.loadConfigText(address), 3000), "");
    const QStringList lines = log.messages(base::LogLevel::Warning);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_LT(lines.front().size(), 400) << lines.front().toStdString();
}

// A body of exactly the bound is still a document.
TEST(SourceBound, ABodyOfTheBoundLoads) {
    QByteArray body(kMaxSourceBytes, ' ');
    body[0] = '{';
    body[kMaxSourceBytes - 1] = '}';
    RawHttpServer server(
        head("200 OK\r\nContent-Length: " + QByteArray::number(body.size())) + body,
        RawHttpServer::After::Stall);
    SourceLoaders loaders(SourceLoaderSetup{{}, {}, nullptr, QStringLiteral("/nonexistent"), 2000});
    EXPECT_EQ(runTask(loaders.loadConfigText(server.url("/c.json")), 10000).size(),
              kMaxSourceBytes);
}

}  // namespace
}  // namespace quenlo::runtime::test