#pragma once

// A real engine runtime on the test thread (which then plays the script host worker), with the
// engine library opened as in a test run, and the console lines it prints collected.

#include "base/value_future.h"
#include "script/script_runtime.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace quenlo::script::test {

inline void useTestEngineLibrary() {
    setenv("UI_TEST", "true", 1);
}

// Runs the thread's event loop (the job pump and posted work run there) until the test passes,
// for a few seconds at most: false then.
using quenlo::test::spinUntil;

inline void spinOnce() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The future's result; a future that does not settle within the bound fails the test.
inline base::Value await(const base::ValueFuture& future) {
    if (!spinUntil([&] { return future.isReady(); }))
        throw std::runtime_error("the future did not settle within the wait bound");
    return future.result();
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        useTestEngineLibrary();
        makeRuntime({});
    }
    void TearDown() override {
        if (runtime) {
            runtime->closeJobPort();
            EXPECT_NO_THROW(runtime->close());
        }
        runtime.reset();
        spinOnce();
    }

    void makeRuntime(ScriptLimits limits, ScriptRuntime::ModuleTextLoader loader = {}) {
        runtime = std::make_unique<ScriptRuntime>(
            limits,
            loader ? loader
                   : [](const QString&) -> QString { throw std::runtime_error("no modules here"); },
            [this](const base::Value& reason) { rejections.push_back(reason); },
            [this](const QString& line) { console << line; });
    }

    base::Value eval(const QString& code, int flags = 0) {
        return runtime->evaluateScript(code, flags);
    }

    std::unique_ptr<ScriptRuntime> runtime;
    QStringList console;
    base::ValueList rejections;
};

}  // namespace quenlo::script::test
