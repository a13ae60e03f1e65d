#pragma once

// A real script host worker for API tests: started through the UI worker's client, with the
// test thread playing the UI worker. Every wait is bounded and fails with a message.

#include "base/json.h"
#include "base/value_future.h"
#include "runtime/script_host_client.h"
#include "script/api_class.h"
#include "script/host_protocol.h"
#include "script/script_error.h"
#include "support/event_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace quenlo::base {
// Values in test failure messages as JSON (handles as null).
inline void PrintTo(const Value& value, std::ostream* os) {
    *os << toJson(value).toStdString();
}
}  // namespace quenlo::base

namespace quenlo::script::test {

inline constexpr int kWaitMs = 5000;

// Runs this thread's loop until test() passes; throws after a few seconds.
template <class Test>
void waitUntil(Test test, const char* what) {
    quenlo::test::spinOrThrow(test, what, std::chrono::milliseconds(kWaitMs));
}

inline base::Value awaitFuture(const base::ValueFuture& future, const char* what = "a reply") {
    waitUntil([&] { return future.isReady(); }, what);
    return future.result();
}

inline base::Value finish(QCoro::Task<base::Value> task) {
    return awaitFuture(base::futureOfTask(std::move(task)), "a task");
}

inline void finish(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<base::Value> {
        co_await std::move(t);
        co_return base::Value();
    };
    awaitFuture(base::futureOfTask(wrapped(std::move(task))), "an installer");
}

// Loads no module: API tests evaluate their scripts inline.
inline QCoro::Task<QString> noSources(QString) {
    co_return QString();
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("UI_TEST", "true", 1);
        client = std::make_unique<runtime::ScriptHostClient>(noSources);
        client->spawnScriptHostWorker();
    }
    void TearDown() override {
        if (client && client->isSpawned()) {
            const base::Value closed = finish(client->sendCloseRequest());
            EXPECT_EQ(closed, base::Value(true));
        }
        client.reset();
    }

    HostEvaluator evaluator() {
        return [this](QString code) { return client->evaluateInScriptHost(std::move(code)); };
    }
    // Evaluates in the host; a promise is awaited there. Throws the script's error.
    base::Value eval(const QString& code) { return finish(client->evaluateInScriptHost(code)); }
    // The error message that evaluating code throws, or "" when it throws none.
    QString evalError(const QString& code) {
        try {
            eval(code);
        } catch (const ScriptException& e) {
            return e.error()->message();
        }
        return QString();
    }
    base::Value send(base::ValueMap request) {
        return finish(client->sendToScriptHost(std::move(request)));
    }
    // Tells the host its files base, as start-up does.
    void setUpFiles(const QString& filesBase) {
        ASSERT_EQ(send(base::ValueMap{{host::kTypeKey, host::kHostSetup},
                                      {host::kFilesBaseKey, filesBase},
                                      {host::kMainPortKey, base::Value()}}),
                  base::Value(1));
    }
    // The globalSetter that start-up makes: a host function setting one global.
    base::Value globalSetter() {
        return eval(QStringLiteral("(key, val) => { this[key] = val; }"));
    }

    std::unique_ptr<runtime::ScriptHostClient> client;
};

}  // namespace quenlo::script::test
