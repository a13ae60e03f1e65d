#include "runtime/site_scripts.h"

#include "fake_http_server.h"
#include "runtime_test_support.h"

#include "base/json.h"
#include "runtime/script_host_access.h"
#include "runtime/source_loaders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace quenlo::runtime::test {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using ::testing::HasSubstr;

// A site script of a few lines: it counts its loads, init keeps its argument; the other exports
// read them back or answer in the forms a site may use.
const QString kSiteScript = QStringLiteral(R"(//bc
let given = null;
globalThis.loads = (globalThis.loads || 0) + 1;
export function init(args) { given = args; if (args.ext === 'throw') throw new Error('bad init'); }
export function initArgs() { return given; }
export function unit() { return new Error().stack; }
export function loadCount() { return globalThis.loads; }
export function file(text) {
  if (text === 'json') return '{}';
  if (text === 'number') return 5;
  return { got: text };
}
)");

class SiteScriptsTest : public ::testing::Test {
protected:
    SiteScriptsTest()
        : server([this](const SeenHttpRequest& r) -> FakeAnswer {
              ++scriptFetches;
              if (r.target == "/site.js") return {200, kSiteScript.toUtf8()};
              return {404, "none"};
          }),
          scripts(host, settings) {
        setenv("UI_TEST", "true", 1);
        host.install(std::make_unique<ScriptHostClient>(loaders.scriptSourceLoader()))
            .spawnScriptHostWorker();
    }
    ~SiteScriptsTest() override { runTask(host.client()->sendCloseRequest()); }

    SitePtr site(const QString& key, const QString& api, Value ext = QString()) {
        SitePtr made = makeSite(key, 3);
        made->api = api;
        made->ext = std::move(ext);
        return made;
    }
    Value call(const SitePtr& s, const QString& name, ValueList args = {}) {
        const std::optional<Value> reply = runTask(scripts.callSite(s, name, std::move(args)));
        if (!reply) throw std::runtime_error("the script was not loaded");
        return *reply;
    }

    std::atomic<int> scriptFetches{0};
    FakeHttpServer server;
    SourceLoaders loaders;
    StoreSettings settings;
    ScriptHostAccess host;
    SiteScripts scripts;
};

TEST_F(SiteScriptsTest, UnitNames) {
    SiteSource inlineSite;
    inlineSite.key = "k";
    inlineSite.api = "//bc export const a = 1;";
    SiteSource addressed;
    addressed.key = "k";
    addressed.api = "http://h/s/site.js";
    EXPECT_EQ(SiteScripts::unitNameFor(inlineSite, "assets://config/demo.json"),
              "assets://config/eval_k.js");
    EXPECT_EQ(SiteScripts::unitNameFor(inlineSite, "https://h/dir/conf.json?v=2"),
              "https://h/dir/eval_k.js");
    EXPECT_EQ(SiteScripts::unitNameFor(addressed, "https://h/dir/conf.json"), addressed.api);
}

TEST_F(SiteScriptsTest, LoadsOnceAndInitialisesWithTheSite) {
    runTask(settings.writeText("api_url", "https://h/dir/conf.json"));
    const ValueMap ext{{"token", "abc"}, {"n", 2}};
    const SitePtr inlineSite = site("inl", kSiteScript, Value(ext));
    ASSERT_TRUE(runTask(scripts.ensureSiteScriptLoaded(inlineSite)));
    ASSERT_TRUE(inlineSite->scriptId.has_value());
    EXPECT_EQ(base::toJsonText(call(inlineSite, "initArgs")),
              R"({"skey":"inl","stype":3,"ext":{"token":"abc","n":2}})");
    EXPECT_THAT(call(inlineSite, "unit").textOr("?").toStdString(),
                HasSubstr("(https://h/dir/eval_inl.js)"));

    // Loaded: a second use sends no load and no init.
    const std::int64_t id = *inlineSite->scriptId;
    EXPECT_TRUE(runTask(scripts.ensureSiteScriptLoaded(inlineSite)));
    EXPECT_EQ(*inlineSite->scriptId, id);
    EXPECT_EQ(call(inlineSite, "loadCount").intOr(0), 1);

    // A script address is fetched through the loaders and is its own unit name.
    const SitePtr addressed = site("adr", server.url("/site.js"));
    EXPECT_THAT(
        call(addressed, "unit").textOr("?").toStdString(),
        // Joined as QString: GCC 12 flags "(" + std::string with a false
        // -Werror=restrict in Release builds.
        HasSubstr((QStringLiteral("(") + server.url("/site.js") + QLatin1Char(')')).toStdString()));
    EXPECT_EQ(call(addressed, "loadCount").intOr(0), 2);
    EXPECT_EQ(scriptFetches.load(), 1);
}

// Calls that start together on a site not loaded yet: one load and one init, and no function
// runs before init has answered.
TEST_F(SiteScriptsTest, CallsThatStartTogetherWaitForTheOneLoadAndInit) {
    const SitePtr s = site("k", server.url("/site.js"), Value("e"));
    std::vector<QCoro::Task<std::optional<Value>>> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(scripts.callSite(s, "initArgs", {}));
    for (auto& task : calls) {
        const std::optional<Value> reply = runTask(std::move(task));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(base::toJsonText(*reply), R"({"skey":"k","stype":3,"ext":"e"})");
    }
    EXPECT_EQ(call(s, "loadCount").intOr(0), 1);
    EXPECT_EQ(scriptFetches.load(), 1);
}

TEST_F(SiteScriptsTest, AThrowingInitStillCountsAsLoaded) {
    const SitePtr s = site("thr", kSiteScript, "throw");
    EXPECT_TRUE(runTask(scripts.ensureSiteScriptLoaded(s)));
    EXPECT_EQ(base::toJsonText(call(s, "file", {"x"})), R"({"got":"x"})");
}

TEST_F(SiteScriptsTest, FileReplies) {
    const SitePtr s = site("fil", kSiteScript);
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"x", R"({"got":"x"})"},  // a map
        {"json", "{}"},           // a JSON text of a map
        {"number", "{}"},         // anything else: the empty map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base::toJsonText(Value(runTask(scripts.callSiteFile(s, c.text)))), c.json);
    }
}

TEST_F(SiteScriptsTest, AScriptThatDoesNotLoadIsNotCalled) {
    struct Case {
        const char* label;
        QString api;
    };
    const Case cases[] = {
        {"missing file", server.url("/missing.js")},
        {"syntax error", "//bc\nexport function ("},
        {"not a script address", "ftp://h/site.js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SitePtr s = site("bad", c.api);
        EXPECT_FALSE(runTask(scripts.ensureSiteScriptLoaded(s)));
        EXPECT_FALSE(s->scriptId.has_value());
        EXPECT_TRUE(runTask(scripts.callSiteFile(s, "x")).empty());
        EXPECT_FALSE(runTask(scripts.siteCall()(s, "home", {true})).has_value());
    }
}

TEST(SiteScriptsWithoutHost, NothingLoadsBeforeTheClientExists) {
    StoreSettings settings;
    ScriptHostAccess host;
    SiteScripts scripts(host, settings);
    const SitePtr s = makeSite("early");
    EXPECT_FALSE(runTask(scripts.ensureSiteScriptLoaded(s)));
    EXPECT_TRUE(runTask(scripts.callSiteFile(s, "x")).empty());
}

}  // namespace
}  // namespace quenlo::runtime::test
