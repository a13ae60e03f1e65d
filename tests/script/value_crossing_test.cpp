/*
 * Checks what becomes of a value when it crosses between the host and the script engine. Results
 * of evaluated code show the way out of the engine, and arguments given to script functions
 * through callFunction show the way in; a function that returns its argument covers both at once.
 * Errors, host functions and promises get their own tests, because they carry behaviour as well as
 * data and can come back in another form. Promise tests settle one side first and then wait until
 * the other side has seen it, since handlers run as later jobs.
 */
#include "script/value_crossing.h"

#include "engine_fixture.h"
#include "script/script_reference.h"

#include <gtest/gtest.h>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using test::EngineTest;

class ValueCrossingTest : public EngineTest {
protected:
    // Calls a script function held by the host and releases it.
    Value callFunction(const QString& source, const ValueList& args) {
        // A function result arrives as a reference that starts with one holder, so the single
        // release on either path below frees it. The result is taken before that release.
        Value fn = eval(source);
        auto ref = std::dynamic_pointer_cast<const ScriptFunctionRef>(asReference(fn));
        EXPECT_TRUE(ref);
        if (!ref) return {};
        Value result;
        try {
            result = ref->invoke(args, Value());
        } catch (...) {
            // A failing call must drop the reference too. The exception then goes on unchanged, so
            // callers can still catch the ScriptException and read its message.
            ref->release();
            throw;
        }
        ref->release();
        return result;
    }
};

TEST_F(ValueCrossingTest, EngineValuesComeBackByTag) {
    struct Case {
        const char* code;
        Value expected;
    };
    // The doubled backslashes leave the escapes for the engine to decode, so those strings are
    // built on its side. A lone surrogate must survive as it is, not turn into a replacement
    // character. Symbols and big integers come back as the empty value, just as null and undefined
    // do.
    const Case cases[] = {
        {"1", Value(1)},
        {"-7", Value(-7)},
        {"1.5", Value(1.5)},
        {"2 ** 40", Value(1099511627776.0)},  // kept as a double by the engine
        {"true", Value(true)},
        {"'中文 ü'", Value(QStringLiteral("中文 ü"))},
        {"'caf\\xe9 \\u{1f600}'", Value(QStringLiteral("café 😀"))},
        {"'a\\ud800b'", Value(QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"))},
        {"null", Value()},
        {"undefined", Value()},
        {"Symbol('s')", Value()},
        {"10n ** 30n", Value()},
        {"[1, [2, {a: 'x'}]]",
         Value(ValueList{1, Value(ValueList{2, Value(ValueMap{{"a", "x"}})})})},
        {"({b: 1, a: [true], c: null})",
         Value(ValueMap{{"b", 1}, {"a", Value(ValueList{true})}, {"c", Value()}})},
        {"new Uint8Array([1, 2, 255]).buffer", Value(QByteArray("\x01\x02\xff", 3))},
        // A cycle is cut where it closes; an object met twice is copied.
        {"(() => { const a = [1]; a.push(a); return a; })()", Value(ValueList{1, Value()})},
        {"(() => { const o = {x: 1}; return [o, {y: o}]; })()",
         Value(ValueList{Value(ValueMap{{"x", 1}}),
                         Value(ValueMap{{"y", Value(ValueMap{{"x", 1}})}})})},
        {"(() => { const o = {n: 1}; o.self = o; return o; })()",
         Value(ValueMap{{"n", 1}, {"self", Value()}})},
    };
    // The code texts are UTF-8 and some hold characters outside ASCII, so they are converted
    // explicitly. Printing the code names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(eval(QString::fromUtf8(c.code)), c.expected) << c.code;
}

TEST_F(ValueCrossingTest, HostValuesRoundTripThroughTheEngine) {
    struct Case {
        Value value;
        const char* typeOf;
    };
    // The empty value enters as undefined, while a null QString is still a string. Byte arrays,
    // lists and maps all answer "object" to typeof.
    const Case cases[] = {
        {Value(), "undefined"},
        {Value(true), "boolean"},
        {Value(42), "number"},
        {Value(-1.25), "number"},
        {Value(QStringLiteral("多字节 ✓ text")), "string"},
        {Value(QString()), "string"},
        {Value(QStringLiteral("café 😀")), "string"},
        {Value(QString(QChar(0xdc00)) + QStringLiteral("lone")), "string"},
        {Value(QByteArray("\x00\x01\x80", 3)), "object"},
        {Value(ValueList{1, "a", Value(ValueList{2.5})}), "object"},
        {Value(ValueMap{{"z", 1}, {"a", Value(ValueMap{{"k", Value(ValueList{})}})}}), "object"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callFunction(QStringLiteral("(x) => x"), {c.value}), c.value);
        // The round trip alone can't tell null from undefined, because both come back as the empty
        // value. typeof can: null would give "object" here.
        EXPECT_EQ(callFunction(QStringLiteral("(x) => typeof x"), {c.value}), Value(c.typeOf));
    }
    // A whole number outside the 32-bit range becomes an engine double and comes back as one.
    EXPECT_EQ(callFunction(QStringLiteral("(x) => x"), {Value(1LL << 40)}),
              Value(double(1LL << 40)));
    // Keys keep the order in which the host inserted them; a map sorted on the way would give
    // "a,z".
    EXPECT_EQ(callFunction(QStringLiteral("(m) => Object.keys(m).join()"),
                           {Value(ValueMap{{"z", 1}, {"a", 2}})}),
              Value("z,a"));
}

TEST_F(ValueCrossingTest, ErrorsCrossBothWays) {
    try {
        eval(
            QStringLiteral("function thrower() { throw new TypeError('bad input'); }\nthrower();"));
        FAIL() << "no exception";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.error()->message(), "TypeError: bad input");
        // The name of the throwing function shows that the stack is the engine's own and not one
        // taken on the host side.
        EXPECT_TRUE(e.error()->stack().contains("thrower")) << e.error()->stack().toStdString();
    }
    // An error whose stack property is gone gets the host's stack.
    const Value noStack =
        eval(QStringLiteral("const e = new Error('plain'); e.stack = undefined; e"));
    ASSERT_TRUE(asScriptError(noStack));
    EXPECT_EQ(asScriptError(noStack)->message(), "Error: plain");
    EXPECT_FALSE(asScriptError(noStack)->stack().isEmpty());

    // A host ScriptError prints as its bare message in the engine (its name is empty).
    const QString stack = QStringLiteral("at host");
    const Value printed =
        callFunction(QStringLiteral("(e) => [String(e), e.message, e.stack, e instanceof Error]"),
                     {scriptErrorValue(makeScriptError(QStringLiteral("boom"), &stack))});
    EXPECT_EQ(printed, Value(ValueList{"boom", "boom", "at host", true}));

    // A thrown non-error keeps its text.
    try {
        // A string has no error name, so the message is the exact text with no "Error: " in front.
        eval(QStringLiteral("throw 'just text'"));
        FAIL() << "no exception";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.error()->message(), "just text");
    }
}

TEST_F(ValueCrossingTest, HostFunctionsAreCalledByScripts) {
    ValueList seen;
    // The call add(1) must be refused with a message about the count, so the body can read args[1]
    // unchecked. For add(2, 40) it records both numbers and returns 42.
    const Value add = newHostCallable(
        [&](const ValueList& args, const Value&) {
            seen = args;
            return Value(args[0].toInt() + args[1].toInt());
        },
        {2, 2, false});
    const Value whoAmI =
        newHostCallable([](const ValueList&, const Value& self) { return self; }, {0, 0, true});
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // returning void.
    const Value failing = newHostCallable(
        [](const ValueList&, const Value&) -> Value {
            throwScriptError(QStringLiteral("host says no"));
        },
        {0, -1, false});
    // The script catches both failures itself, so one returned list carries all five outcomes.
    // who.call sets the receiver, which the host function hands back as a map.
    const Value result = callFunction(
        QStringLiteral("(add, who, failing) => {"
                       "  let arity; try { add(1); } catch (e) { arity = String(e); }"
                       "  let failed; try { failing(); } catch (e) { failed = e.message; }"
                       "  return [add(2, 40), who.call({tag: 'me'}), arity, failed, typeof add];"
                       "}"),
        {add, whoAmI, failing});
    ASSERT_TRUE(result.isList());
    EXPECT_EQ(result.toList()[0], Value(42));
    EXPECT_EQ(result.toList()[1], Value(ValueMap{{"tag", "me"}}));
    EXPECT_TRUE(result.toList()[2].toText().contains("expects 2 arguments, got 1"));
    EXPECT_EQ(result.toList()[3], Value("host says no"));
    EXPECT_EQ(result.toList()[4], Value("function"));
    EXPECT_EQ(seen, (ValueList{2, 40}));
}

TEST_F(ValueCrossingTest, HostFunctionWithoutHostObjectClassBecomesUndefined) {
    // Before the first evaluation no context (and so no host-object class) exists.
    runtime->ensureRuntime();
    RuntimeEntry* entry = findRuntimeEntry(runtime->runtimeHandle());
    ASSERT_TRUE(entry);
    // Setting the id to zero in the runtime's entry puts the conversion in the state where it has
    // no class to wrap a host function with.
    const uint32_t classId = std::exchange(entry->hostClassId, 0);
    EngineValue converted(
        runtime->contextHandle(),
        hostValueToJs(runtime->contextHandle(),
                      newHostCallable([](const ValueList&, const Value&) { return Value(); })));
    // The real id goes back before the test ends, so that later work on this runtime finds its
    // class again.
    entry->hostClassId = classId;
    EXPECT_EQ(jsValueToHost(runtime->contextHandle(), converted.get()), Value());
}

TEST_F(ValueCrossingTest, ScriptPromisesBecomeFuturesAndFuturesBecomePromises) {
    // The resolver is kept in a global so that a later evaluation can settle the promise, which
    // leaves time to see the future still pending.
    const Value later =
        eval(QStringLiteral("globalThis.settle = null;"
                            "new Promise((resolve) => { globalThis.settle = resolve; })"));
    auto future = base::asFuture(later);
    ASSERT_TRUE(future);
    EXPECT_FALSE(future->isReady());
    // A promise settles once, so the second call has no effect and the future gives 1, not 2.
    eval(QStringLiteral("settle({done: 1}); settle({done: 2});"));
    EXPECT_EQ(test::await(*future), Value(ValueMap{{"done", 1}}));

    const Value rejected = eval(QStringLiteral("Promise.reject(new RangeError('nope'))"));
    auto failing = base::asFuture(rejected);
    ASSERT_TRUE(failing);
    // Waiting for readiness first means result() is asked only of a finished future, where it
    // rethrows the rejection.
    ASSERT_TRUE(test::spinUntil([&] { return failing->isReady(); }))
        << "the rejected promise did not fail its future";
    try {
        failing->result();
        FAIL() << "no failure";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.error()->message(), "RangeError: nope");
    }

    // A host future given to a script settles its promise when the future completes.
    base::ValuePromise hostSide;
    base::ValuePromise hostFailure;
    // callFunction has released this function before either future completes. The handlers it
    // registered live on with the promises, and what they collect stays reachable through the
    // global out.
    callFunction(QStringLiteral("(ok, bad) => {"
                                "  globalThis.out = [];"
                                "  ok.then((v) => out.push(v));"
                                "  bad.catch((e) => out.push(e.message));"
                                "}"),
                 {base::futureValue(hostSide.future()), base::futureValue(hostFailure.future())});
    // The order matters to the last check: the resolved list is expected ahead of the failure's
    // message.
    hostSide.resolve(Value(ValueList{"late", 7}));
    hostFailure.reject(
        std::make_exception_ptr(ScriptException(makeScriptError(QStringLiteral("host failed")))));
    // Each poll is itself an evaluation, which also wakes the engine's pending jobs, so the
    // promise handlers get their turn while this waits.
    ASSERT_TRUE(test::spinUntil([&] { return eval(QStringLiteral("out.length")) == Value(2); }))
        << "the script's promises did not settle";
    EXPECT_EQ(eval(QStringLiteral("out")),
              Value(ValueList{Value(ValueList{"late", 7}), "host failed"}));
}

// Host values nested past the bound are refused on their way into the engine; the engine and the
// next call live on.
TEST_F(ValueCrossingTest, HostValuesPastTheBoundAreRefused) {
    // The arguments of a call, a map nested depth levels deep, built without recursion (and never
    // copied: a copy of a value recurses as deep as it is nested).
    const auto nested = [](int depth) {
        // The innermost empty map is level 1 and the loop adds depth - 1 around it: nested(3) is
        // {k: {k: {}}}, for which the script below counts 3.
        Value value = ValueMap{};
        for (int i = 1; i < depth; ++i) {
            ValueMap outer;
            outer.insert("k", std::move(value));
            value = Value(std::move(outer));
        }
        ValueList args;
        // The value is moved in with push_back because a braced list would copy its elements.
        args.push_back(std::move(value));
        return args;
    };
    const QString depthOf =
        "(a) => { let d = 0; while (a && typeof a === 'object') { d++; a = a.k; }"
        " return d; }";
    // A value exactly at the bound still crosses. The list of arguments around it doesn't count as
    // a level.
    EXPECT_EQ(callFunction(depthOf, nested(base::kMaxValueDepth)), Value(base::kMaxValueDepth));
    // One level more tests the edge itself. The far larger depths check that the refusal comes
    // without first recursing to the bottom, which could exhaust the native stack.
    for (int depth : {base::kMaxValueDepth + 1, 100'000, 1'000'000}) {
        SCOPED_TRACE(depth);
        try {
            callFunction(depthOf, nested(depth));
            ADD_FAILURE() << "crossed";
        } catch (const ScriptException& e) {
            EXPECT_EQ(e.error()->message(), "RangeError: the value is nested too deeply");
        }
        EXPECT_EQ(eval("1 + 1"), Value(2));
    }
}

}  // namespace
}  // namespace quenlo::script
