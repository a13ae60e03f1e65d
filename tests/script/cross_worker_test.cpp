/*
 * Checks how values, errors, functions and futures pass between two workers, here the test thread
 * and a second thread with its own event loop. One side encodes a value into a message and the
 * other decodes it; a decoded function or future stays tied to the worker it came from. Calls
 * therefore run on the owning thread and their results return as futures, which the test awaits on
 * its own loop. The last test checks the nesting limit without a second thread.
 */
#include "script/cross_worker.h"

#include "engine_fixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

// A second worker: a thread with its own loop, on which functions are shared and served.
class OtherWorker {
public:
    OtherWorker() { m_thread.start(); }
    // The shared functions are freed on the worker itself, which needs its loop still running, so
    // this comes before quit. The wait is needed because destroying a QThread that is still
    // running aborts the program.
    ~OtherWorker() {
        runVoid([] { freeAllCrossWorkerFunctions(); });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs fn on the worker and gives its result (the test thread waits on its own loop).
    Value run(std::function<Value()> fn) {
        base::ValuePromise promise;
        // The queued call makes fn run on the thread m_context lives in, never inline. An
        // exception must not escape into Qt's event loop, so it is carried back through the
        // promise.
        QMetaObject::invokeMethod(
            &m_context,
            [fn, promise] {
                try {
                    promise.resolve(fn());
                } catch (...) {
                    promise.reject(std::current_exception());
                }
            },
            Qt::QueuedConnection);
        return test::await(promise.future());
    }
    void runVoid(std::function<void()> fn) {
        run([fn] {
            fn();
            return Value();
        });
    }
    // Has to be called from the thread that owns m_context, and before the first run; until then
    // queued calls would land on the thread that made the object.
    void moveContext() { m_context.moveToThread(&m_thread); }

private:
    QThread m_thread;
    QObject m_context;
};

// Calls a decoded function and waits for its answer. The result must be a future, because the work
// is done on another thread.
Value call(const Value& function, const ValueList& args) {
    const Callable* callable = asCallable(function);
    EXPECT_TRUE(callable);
    const Value result = callable->invoke(args, Value());
    auto future = base::asFuture(result);
    EXPECT_TRUE(future);
    return test::await(*future);
}

// Gives the script error's message, or a fixed text when the call succeeds, so a missing failure
// shows up as a plain mismatch in the comparison.
QString failureOf(const Value& function, const ValueList& args) {
    try {
        call(function, args);
    } catch (const ScriptException& e) {
        return e.error()->message();
    }
    return QStringLiteral("(no failure)");
}

class CrossWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { other.moveContext(); }
    OtherWorker other;
};

TEST_F(CrossWorkerTest, PlainValuesAndErrorsKeepTheirShape) {
    const Value shared = Value(ValueMap{{"k", 1}});
    // The same map stands in the list twice, and both places must arrive with equal content.
    const Value message =
        encodeForWorker(Value(ValueList{shared, shared, "text", 2.5, Value(QByteArray("ab"))}));
    EXPECT_EQ(decodeFromWorker(message),
              Value(ValueList{shared, shared, "text", 2.5, Value(QByteArray("ab"))}));
    const QString stack = QStringLiteral("at somewhere");
    const Value error =
        decodeFromWorker(encodeForWorker(scriptErrorValue(makeScriptError("broken", &stack))));
    ASSERT_TRUE(asScriptError(error));
    EXPECT_EQ(asScriptError(error)->message(), "broken");
    EXPECT_EQ(asScriptError(error)->stack(), "at somewhere");
    // A plain C++ exception sent as a failed reply is thrown as a ScriptException on the receiving
    // side.
    EXPECT_THROW(decodeReply(encodeFailure(std::make_exception_ptr(std::runtime_error("down")))),
                 ScriptException);
}

TEST_F(CrossWorkerTest, FunctionsRunOnTheWorkerThatOwnsThem) {
    // Sharing happens on the worker, and only the encoded form comes back. The function remembers
    // its thread and answers "wrong thread" if it is run elsewhere, so calling it with 4 gives 40
    // only on its owner.
    const Value form = other.run([] {
        const QThread* owner = QThread::currentThread();
        return shareFunction(newHostCallable([owner](const ValueList& args, const Value&) -> Value {
            if (QThread::currentThread() != owner) return Value("wrong thread");
            if (args.empty()) throwScriptError(QStringLiteral("needs an argument"));
            return Value(args[0].toInt() * 10);
        }));
    });
    const Value function = decodeFromWorker(form);
    EXPECT_EQ(call(function, {4}), Value(40));
    EXPECT_EQ(failureOf(function, {}), "needs an argument");

    // Two releases after one dup free it; calls then answer "handler released".
    auto copy = asReference(function);
    // With one reference to start, retain makes two and the first release leaves one, so the call
    // still gives 10. The second release leaves none.
    copy->retain();
    copy->release();
    EXPECT_EQ(call(function, {1}), Value(10));
    copy->release();
    EXPECT_EQ(failureOf(function, {1}), "handler released");
    EXPECT_EQ(other.run([] { return Value(qint64(liveCrossWorkerFunctionCount())); }), Value(0));
}

TEST_F(CrossWorkerTest, FuturesCrossAndFailAsScriptErrors) {
    // Held by a shared pointer because the test and the functions queued on the worker all use the
    // promises. They are settled only after decoding, so the results have to follow the message
    // across.
    auto promises = std::make_shared<std::vector<base::ValuePromise>>(2);
    const Value message = other.run([promises] {
        return encodeForWorker(Value(ValueList{base::futureValue((*promises)[0].future()),
                                               base::futureValue((*promises)[1].future())}));
    });
    const Value decoded = decodeFromWorker(message);
    auto ok = base::asFuture(decoded.toList()[0]);
    auto bad = base::asFuture(decoded.toList()[1]);
    ASSERT_TRUE(ok && bad);
    other.runVoid([promises] {
        (*promises)[0].resolve(Value(ValueMap{{"v", "later"}}));
        (*promises)[1].reject(std::make_exception_ptr(std::runtime_error("gave up")));
    });
    EXPECT_EQ(test::await(*ok), Value(ValueMap{{"v", "later"}}));
    // The rejected future is read directly with result() below, so the test first waits until it
    // is ready.
    ASSERT_TRUE(test::spinUntil([&] { return bad->isReady(); })) << "the rejection did not come";
    try {
        bad->result();
        FAIL() << "no failure";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.error()->message(), "gave up");
    }
}

// A list nested depth levels deep, built without recursion.
Value nestedList(int depth) {
    // The innermost empty list counts as the first level and each pass wraps one more around it:
    // depth 3 gives [[[]]]. Moving the value avoids copying the whole nest at every level.
    Value value = ValueList{};
    for (int i = 1; i < depth; ++i) {
        ValueList outer;
        outer.push_back(std::move(value));
        value = Value(std::move(outer));
    }
    return value;
}

// Messages nested past the bound are refused at once, both ways, instead of recursing once per
// level; up to the bound they cross whole.
TEST(CrossWorkerNesting, MessagesPastTheBoundAreRefused) {
    const Value atBound = nestedList(base::kMaxValueDepth);
    EXPECT_EQ(decodeFromWorker(encodeForWorker(atBound)), atBound);
    // The first depth is just one past the limit and pins the exact edge; the other two are far
    // beyond it.
    for (int depth : {base::kMaxValueDepth + 1, 100'000, 1'000'000}) {
        SCOPED_TRACE(depth);
        const Value deep = nestedList(depth);
        // decodeFromWorker gets the raw nested list, as encoding would already refuse it, so each
        // direction has to enforce the limit by itself.
        for (const auto& cross : {encodeForWorker, decodeFromWorker}) {
            try {
                cross(deep);
                ADD_FAILURE() << "crossed";
            } catch (const ScriptException& e) {
                EXPECT_EQ(e.error()->message(), "RangeError: the value is nested too deeply");
            }
        }
    }
}

}  // namespace
}  // namespace quenlo::script
