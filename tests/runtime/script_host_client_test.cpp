#include "runtime/script_host_client.h"

#include "runtime/script_host_access.h"

#include "base/app_log.h"
#include "script/host_protocol.h"
#include "script/script_error.h"
#include "support/event_wait.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace quenlo::runtime {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using namespace script::host;

// Inline sources by name, as the real loaders will give them by address.
QCoro::Task<QString> inlineSources(QString name) {
    if (name == "helper") co_return QStringLiteral("export const base = 100;");
    if (name.contains("broken.js"))
        co_return QStringLiteral("export const a = 1;\nexport const b = 2 3 4;");
    if (name.startsWith("export") || name.startsWith("import") || name.startsWith("//bb"))
        co_return name;
    co_return QString();
}

// Runs a task to its end on this thread's loop; its failure is rethrown here. A task that does
// not end within the wait bound fails the test.
Value finish(QCoro::Task<Value> task) {
    const base::ValueFuture future = base::futureOfTask(std::move(task));
    if (!test::spinUntil([&] { return future.isReady(); }))
        throw std::runtime_error("the script host did not answer within the wait bound");
    return future.result();
}

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("UI_TEST", "true", 1);
        client = std::make_unique<ScriptHostClient>(
            inlineSources, script::ScriptLimits{std::nullopt, 300, std::nullopt});
    }
    void TearDown() override { client.reset(); }

    Value send(ValueMap request) { return finish(client->sendToScriptHost(std::move(request))); }
    Value evaluate(const QString& code) { return finish(client->evaluateInScriptHost(code)); }
    Value load(const QString& source, const QString& key, int type = 1) {
        client->spawnScriptHostWorker();
        return send(ValueMap{{kTypeKey, kHostScript},
                             {kScriptOpKey, kScriptLoad},
                             {kScriptArgsKey, Value(ValueList{source, Value(), key, type})}});
    }
    Value callScript(const Value& id, const QString& name, ValueList args) {
        return send(ValueMap{{kTypeKey, kHostScript},
                             {kScriptOpKey, kScriptCall},
                             {kScriptIdKey, id},
                             {kFunctionNameKey, name},
                             {kScriptArgsKey, Value(std::move(args))}});
    }

    std::unique_ptr<ScriptHostClient> client;
};

TEST_F(ScriptHostTest, EvaluatesInTheHostAndRaisesItsErrors) {
    EXPECT_FALSE(client->isSpawned());
    EXPECT_EQ(evaluate(QStringLiteral("globalThis.k = 20; k + 22")), Value(42));
    EXPECT_TRUE(client->isSpawned());
    EXPECT_EQ(evaluate(QStringLiteral("Promise.resolve(k * 2)")), Value(40));
    try {
        evaluate(QStringLiteral("throw new Error('in the host')"));
        FAIL() << "no error";
    } catch (const script::ScriptException& e) {
        EXPECT_EQ(e.error()->message(), "Error: in the host");
    }
    // The raw reply keeps the error map.
    const Value raw = send(ValueMap{{kTypeKey, kHostEvaluate}, {kSourceTextKey, "null.x"}});
    EXPECT_TRUE(raw.isMap() && raw.toMap().contains(script::kErrorValueKey));
    EXPECT_EQ(send(ValueMap{
                  {kTypeKey, kHostSetup}, {kFilesBaseKey, "/tmp/files"}, {kMainPortKey, Value()}}),
              Value(1));
    EXPECT_EQ(send(ValueMap{{kTypeKey, "noSuchKind"}}), Value());
}

TEST_F(ScriptHostTest, LoadsSiteScriptsAndCallsTheirExports) {
    base::LogCapture log;
    const Value id = load(QStringLiteral("import { base } from 'helper';"
                                         "export function add(a, b) { return base + a + b; }"
                                         "export async function later(x) { return {got: x}; }"
                                         "export function spin() { for (;;) {} }"),
                          QStringLiteral("site"));
    ASSERT_TRUE(id.isInt());
    EXPECT_EQ(callScript(id, "add", {1, 2}), Value(103));
    EXPECT_EQ(callScript(id, "later", {"中文"}), Value(ValueMap{{"got", "中文"}}));
    EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty());

    // A loop that never ends fails its call at the deadline; the next call works.
    EXPECT_EQ(callScript(id, "spin", {}), Value());
    EXPECT_EQ(callScript(id, "add", {0, 0}), Value(100));

    // Unknown id: null and silent. Missing export: null and logged.
    log.clear();
    EXPECT_EQ(callScript(Value(987654), "add", {}), Value());
    EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty());
    EXPECT_EQ(callScript(id, "missing", {}), Value());
    EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 1);
    EXPECT_EQ(send(ValueMap{{kTypeKey, kHostScript}, {kScriptOpKey, "other"}}), Value());

    // The same site key and type keep their id; the new exports replace the old.
    EXPECT_EQ(
        load(QStringLiteral("export function add() { return 'second'; }"), QStringLiteral("site")),
        id);
    EXPECT_EQ(callScript(id, "add", {}), Value("second"));
    EXPECT_NE(load(QStringLiteral("export const x = 1;"), QStringLiteral("site"), 2), id);
    // A module import that the loader cannot answer fails the load, and the host goes on.
    EXPECT_EQ(load(QStringLiteral("import { y } from 'nowhere'; export const z = y;"),
                   QStringLiteral("broken")),
              Value());
    EXPECT_EQ(evaluate(QStringLiteral("'alive'")), Value("alive"));
}

// A script that fails to load gives null and one error line that names its address, masked as
// the log masks addresses.
TEST_F(ScriptHostTest, AFailedLoadIsLoggedWithTheScriptsMaskedAddress) {
    struct Case {
        const char* address;
        const char* logged;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/broken.js?token=abc&page=2",
         "loading the script http://127.0.0.1:9/broken.js?token=***&page=2: SyntaxError: "
         "expecting ';'"},
        {"http://user:secret@127.0.0.1:9/gone.js",
         "loading the script http://user:***@127.0.0.1:9/gone.js: the script could not be "
         "loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        base::LogCapture log;
        EXPECT_EQ(load(QString::fromUtf8(c.address), QStringLiteral("site")), Value());
        EXPECT_EQ(log.messages(base::LogLevel::Error).join(QLatin1Char('\n')).toStdString(),
                  c.logged);
    }
}

TEST_F(ScriptHostTest, ACallThatNeverAnswersFailsAtItsBoundAndALateAnswerIsDropped) {
    // Run limit 300 ms plus a grace of 200 ms.
    client = std::make_unique<ScriptHostClient>(
        inlineSources,
        script::ScriptLimits{std::nullopt, 300, std::nullopt, std::chrono::milliseconds(200)});
    const Value id =
        load(QStringLiteral("export function never() { return new Promise(() => {}); }"
                            "export function late() {"
                            "  return new Promise(r => { globalThis.answerLate = r; }); }"
                            "export function add(a, b) { return a + b; }"),
             QStringLiteral("bounded"));
    ASSERT_TRUE(id.isInt());
    for (const char* name : {"never", "late"}) {
        SCOPED_TRACE(name);
        base::LogCapture log;
        EXPECT_EQ(callScript(id, name, {}), Value());
        EXPECT_EQ(log.messages(base::LogLevel::Error),
                  QStringList{QStringLiteral("the script's %1 gave no answer within 500 ms")
                                  .arg(QString::fromLatin1(name))});
        EXPECT_EQ(callScript(id, "add", {2, 3}), Value(5));
    }
    // The late answer holds a function; dropped, it is released, so the host closes without a
    // leak report.
    EXPECT_EQ(evaluate(QStringLiteral("answerLate({f: () => 1}); 'answered'")), Value("answered"));
    EXPECT_EQ(evaluate(QStringLiteral("'after'")), Value("after"));
    EXPECT_EQ(finish(client->sendCloseRequest()), Value(true));
}

TEST_F(ScriptHostTest, ForwardsUnhandledRejectionsToTheLog) {
    const struct {
        const char* code;
        const char* logged;
    } cases[] = {
        {"Promise.reject(new Error('lost')); 0", "unhandled promise rejection: Error: lost"},
        {"Promise.reject({code: 7}); 0", "unhandled promise rejection: {\"code\":7}"},
        {"Promise.reject('gone'); 0", "unhandled promise rejection: gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        base::LogCapture log;
        evaluate(QString::fromUtf8(c.code));
        ASSERT_TRUE(test::spinUntil([&] { return !log.messages(base::LogLevel::Error).isEmpty(); }))
            << "the rejection was not logged";
        EXPECT_EQ(log.messages(base::LogLevel::Error), QStringList{QString::fromUtf8(c.logged)});
    }
}

// A site function whose promise rejects: the call fails with the rejection's message, and since
// the host awaited the promise, nothing calls the rejection unhandled.
TEST_F(ScriptHostTest, ARejectedCallReportsItsReasonAndNoUnhandledRejection) {
    const Value id = load(
        QStringLiteral("export async function thrown() { throw new Error('boom'); }"
                       "export function object() { return Promise.reject({code: 7}); }"
                       "export function text() { return Promise.reject('gone'); }"
                       "export async function inner() { await Promise.reject(new Error('in')); }"),
        QStringLiteral("rejecting"));
    ASSERT_TRUE(id.isInt());
    const struct {
        const char* name;
        const char* logged;
    } cases[] = {
        {"thrown", "Error: boom"},
        {"object", "{\"code\":7}"},
        {"text", "gone"},
        {"inner", "Error: in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base::LogCapture log;
        EXPECT_EQ(callScript(id, c.name, {}), Value());
        // A later evaluation has the host run its jobs again: an unhandled report would be in.
        EXPECT_EQ(evaluate(QStringLiteral("Promise.resolve(1)")), Value(1));
        EXPECT_EQ(log.messages(base::LogLevel::Error), QStringList{QString::fromUtf8(c.logged)});
    }
}

TEST_F(ScriptHostTest, FunctionsComeBackAsRemoteFunctions) {
    const Value fn = evaluate(QStringLiteral("(a, b) => a * b"));
    const script::Callable* callable = script::asCallable(fn);
    ASSERT_TRUE(callable);
    auto future = base::asFuture(callable->invoke({6, 7}, Value()));
    ASSERT_TRUE(future);
    ASSERT_TRUE(test::spinUntil([&] { return future->isReady(); }))
        << "the remote call did not answer";
    EXPECT_EQ(future->result(), Value(42));
}

TEST_F(ScriptHostTest, RequestsAfterCloseFailAtOnce) {
    EXPECT_EQ(evaluate(QStringLiteral("1")), Value(1));
    EXPECT_EQ(finish(client->sendCloseRequest()), Value(true));
    // A raw request after close fails at once instead of waiting for a reply that cannot come.
    EXPECT_THROW(send(ValueMap{{kTypeKey, kHostEvaluate}, {kSourceTextKey, "2"}}),
                 script::ScriptException);
    // Once the worker has ended the client forgets it, and an evaluation starts a fresh one.
    ASSERT_TRUE(test::spinUntil([&] { return !client->isSpawned(); }))
        << "the closed worker did not end";
    EXPECT_EQ(evaluate(QStringLiteral("3")), Value(3));
}

TEST_F(ScriptHostTest, ARequestStillWaitingWhenTheClientGoesEndsWithAnError) {
    // The client goes while the request waits for the new worker's port, and while the worker
    // runs it; either way the request ends with the error and touches no client.
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "running" : "waiting for the worker");
        if (!client)
            client = std::make_unique<ScriptHostClient>(
                inlineSources, script::ScriptLimits{std::nullopt, 300, std::nullopt});
        if (sent) {
            EXPECT_EQ(evaluate(QStringLiteral("1")), Value(1));
        }
        const base::ValueFuture waiting = base::futureOfTask(client->evaluateInScriptHost(
            QStringLiteral("const t = Date.now(); while (Date.now() - t < 150) {} 2")));
        if (sent) QCoreApplication::processEvents();
        client.reset();
        ASSERT_TRUE(test::spinUntil([&] { return waiting.isReady(); }))
            << "the request never ended";
        try {
            waiting.result();
            ADD_FAILURE() << "the request succeeded after its client had gone";
        } catch (const script::ScriptException& e) {
            EXPECT_NE(std::string(e.what()).find("the script host client has gone"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(ScriptHostTest, CallScriptHostAnswersNoneUntilTheClientIsInstalled) {
    // A host worker is running, but the slot has no client yet: the request goes nowhere.
    EXPECT_EQ(evaluate(QStringLiteral("6 * 7")), Value(42));
    ScriptHostAccess access;
    const ValueMap sum{{kTypeKey, kHostEvaluate}, {kSourceTextKey, "20 + 1"}};
    EXPECT_EQ(finish(callScriptHost(access, sum)), Value());

    ScriptHostClient& installed = access.install(std::move(client));
    EXPECT_EQ(access.client(), &installed);
    EXPECT_EQ(finish(callScriptHost(access, sum)), Value(21));
    // A site load and call take the same way; replies come back as they came.
    const Value id = finish(callScriptHost(
        access,
        ValueMap{{kTypeKey, kHostScript},
                 {kScriptOpKey, kScriptLoad},
                 {kScriptArgsKey, Value(ValueList{"export function add(a, b) { return a + b; }",
                                                  Value(), "site", 1})}}));
    ASSERT_TRUE(id.isInt());
    EXPECT_EQ(finish(callScriptHost(access, ValueMap{{kTypeKey, kHostScript},
                                                     {kScriptOpKey, kScriptCall},
                                                     {kScriptIdKey, id},
                                                     {kFunctionNameKey, "add"},
                                                     {kScriptArgsKey, Value(ValueList{1, 2})}})),
              Value(3));
    const Value failed = finish(
        callScriptHost(access, ValueMap{{kTypeKey, kHostEvaluate}, {kSourceTextKey, "null.x"}}));
    EXPECT_TRUE(failed.isMap() && failed.toMap().contains(script::kErrorValueKey));
}

TEST(ScriptHostAccess, AClientWhoseHostNeverStartedFailsTheCall) {
    setenv("UI_TEST", "true", 1);
    ScriptHostAccess access;
    access.install(std::make_unique<ScriptHostClient>(inlineSources));
    EXPECT_THROW(
        finish(callScriptHost(access, ValueMap{{kTypeKey, kHostEvaluate}, {kSourceTextKey, "1"}})),
        script::ScriptException);
}

}  // namespace
}  // namespace quenlo::runtime
