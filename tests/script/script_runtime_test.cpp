#include "script/script_runtime.h"

#include "engine_fixture.h"
#include "script/script_reference.h"
#include "script/value_crossing.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quenlo::script {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;
using test::EngineTest;

// Compiles source with the engine library's own compiler and gives its "//bb" text.
QString bytecodeText(ScriptRuntime& runtime, const QString& source, int flags) {
    runtime.ensureRuntime();
    const QByteArray utf8 = source.toUtf8();
    intptr_t size = 0;
    uint8_t* bytes = js::jsCompileToBytecode(runtime.contextHandle(), utf8.constData(),
                                             intptr_t(utf8.size()), "compiled.js", flags, &size);
    EXPECT_TRUE(bytes);
    QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(size));
    js::jsFree(runtime.contextHandle(), bytes);
    return QStringLiteral("//bb") + QString::fromLatin1(copy.toBase64());
}

// Closes the runtime and gives the lines of the leak report it throws (none when it throws none).
QStringList leakReportOnClose(ScriptRuntime& runtime) {
    runtime.closeJobPort();
    try {
        runtime.close();
    } catch (const ScriptException& e) {
        return e.error()->message().split('\n');
    }
    return {};
}

TEST_F(EngineTest, FirstEvaluationCreatesTheEngineAndLaterOnesReuseIt) {
    EXPECT_EQ(runtime->runtimeHandle(), nullptr);
    EXPECT_EQ(eval(QStringLiteral("globalThis.n = 20; n + 1")), Value(21));
    JSRuntime* first = runtime->runtimeHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(eval(QStringLiteral("n * 2")), Value(40));
    EXPECT_EQ(runtime->runtimeHandle(), first);
    // Without a unit name the code runs as "<eval>".
    EXPECT_TRUE(eval(QStringLiteral("new Error('x').stack")).toText().contains("<eval>"));
    EXPECT_EQ(
        runtime
            ->evaluateScript(QStringLiteral("new Error('x').stack"), 0, QStringLiteral("site.js"))
            .toText()
            .contains("site.js"),
        true);
}

TEST_F(EngineTest, ModuleEvaluationGivesItsExports) {
    const Value exports = eval(
        QStringLiteral("export const name = 'demo'; export function twice(x) { return 2 * x; }"),
        1);
    ASSERT_TRUE(exports.isMap());
    EXPECT_EQ(exports["name"], Value("demo"));
    const Callable* twice = asCallable(exports["twice"]);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->invoke({21}, Value()), Value(42));
    releaseAllIn(exports);
}

TEST_F(EngineTest, BytecodeTextsEvaluateWithTheirFiveHeaderBytesForced) {
    const QString text = bytecodeText(*runtime, QStringLiteral("export const answer = 6 * 7;"), 1);
    EXPECT_EQ(eval(text)["answer"], Value(42));

    // Whatever the stored text holds in the first five bytes is ignored.
    QByteArray bytes = QByteArray::fromBase64(text.mid(4).toLatin1());
    bytes.replace(0, 5, QByteArray(5, '\0'));
    EXPECT_EQ(ScriptRuntime::decodeBytecodeText(QStringLiteral("//bb") +
                                                QString::fromLatin1(bytes.toBase64()))
                  .left(5),
              QByteArray("\x7f\x45\x4c\x46\x01"));
    const QString garbled = QStringLiteral("//bb") + QString::fromLatin1(bytes.toBase64());
    EXPECT_EQ(runtime->evaluateScript(garbled, std::nullopt, QStringLiteral("again"))["answer"],
              Value(42));

    struct Bad {
        QByteArray stored;
        const char* message;
    };
    // One byte of the body changed, the length kept: only the checksum can tell. The byte is in
    // a string constant, so bytecode read without the check would run and give "forty-twe".
    const QString constant =
        bytecodeText(*runtime, QStringLiteral("export const answer = 'forty-two';"), 1);
    QByteArray flipped = QByteArray::fromBase64(constant.mid(4).toLatin1());
    const qsizetype inString = flipped.indexOf("forty-two");
    ASSERT_GT(inString, 13);  // past the frame, inside the body
    flipped[inString + 8] = 'e';

    const Bad bad[] = {
        {QByteArray("abc"), "RangeError"},                   // fewer than five bytes
        {bytes.left(bytes.size() / 2), "invalid bytecode"},  // truncated: refused, not read
        {QByteArray(40, 'x'), "invalid bytecode"},
        {flipped, "invalid bytecode"},
    };
    for (const auto& b : bad) {
        try {
            eval(QStringLiteral("//bb") + QString::fromLatin1(b.stored.toBase64()));
            ADD_FAILURE() << b.message;
        } catch (const ScriptException& e) {
            EXPECT_TRUE(e.error()->message().contains(b.message))
                << e.error()->message().toStdString();
        }
    }
}

TEST(ModuleAnswer, CarriesItsLengthBeforeThePayload) {
    EXPECT_EQ(ScriptRuntime::moduleAnswer(QStringLiteral("abc")), QByteArray("\x04\0\0\0abc\0", 8));
    EXPECT_EQ(ScriptRuntime::moduleAnswer(QStringLiteral("é")),
              QByteArray("\x03\0\0\0\xc3\xa9\0", 7));
    const QString bytecode =
        QStringLiteral("//bb") + QString::fromLatin1(QByteArray(300, 'z').toBase64());
    const QByteArray answer = ScriptRuntime::moduleAnswer(bytecode);
    EXPECT_EQ(answer.left(4), QByteArray("\x2c\x01\0\0", 4));  // 300 bytes
    EXPECT_EQ(answer.mid(4, 6), QByteArray("\x7f\x45\x4c\x46\x01z"));
}

TEST_F(EngineTest, JobsQueuedByBytecodeRunWithoutAnotherEvaluation) {
    // The job's only trace is a rejection nobody handles, which reaches the host from inside the
    // job: watching for it needs no evaluation, and an evaluation would wake the jobs itself.
    const QString compiled = bytecodeText(
        *runtime, QStringLiteral("Promise.resolve().then(() => { throw new Error('ran'); }); 0"),
        0);
    eval(compiled);
    ASSERT_TRUE(test::spinUntil([&] { return !rejections.empty(); }))
        << "the job queued by the bytecode did not run";
    ASSERT_TRUE(asScriptError(rejections[0]));
    EXPECT_EQ(asScriptError(rejections[0])->message(), "Error: ran");
}

TEST_F(EngineTest, AJobCutOffAtTheDeadlineFailsAloneAndLaterJobsRun) {
    runtime->closeJobPort();
    runtime->close();
    makeRuntime(ScriptLimits{std::nullopt, 100, std::nullopt});
    // The engine turns the cut-off reaction into a rejection of its promise.
    eval(
        QStringLiteral("globalThis.after = 0;"
                       "Promise.resolve().then(() => { for (;;) {} });"
                       "Promise.resolve().then(() => { after = 1; });"));
    ASSERT_TRUE(test::spinUntil([&] { return eval(QStringLiteral("after")) == Value(1); }))
        << "the job after the cut-off one did not run";
    ASSERT_EQ(rejections.size(), 1u);
    ASSERT_TRUE(asScriptError(rejections[0]));
    EXPECT_TRUE(asScriptError(rejections[0])->message().contains("interrupted"));
}

TEST_F(EngineTest, ModuleRequestsAreAnsweredOrRefused) {
    runtime->closeJobPort();
    runtime->close();
    makeRuntime({}, [](const QString& name) -> QString {
        if (name == "dep") return QStringLiteral("export const x = 41;");
        throwScriptError(QStringLiteral("Module Not found"));
    });
    EXPECT_EQ(eval(QStringLiteral("import { x } from 'dep'; export const y = x + 1;"), 1)["y"],
              Value(42));
    try {
        eval(QStringLiteral("import { z } from 'missing'; export const w = z;"), 1);
        FAIL() << "import should fail";
    } catch (const ScriptException& e) {
        EXPECT_TRUE(e.error()->message().contains("missing")) << e.error()->message().toStdString();
    }
    EXPECT_TRUE(
        console.join("\n").contains("host Promise Rejection Handler error: Module Not found"));
    EXPECT_EQ(eval(QStringLiteral("1 + 1")), Value(2));  // the host keeps running
}

TEST_F(EngineTest, UnhandledRejectionsReachTheHandler) {
    // Not the evaluation's result: a promise given back to the host is awaited by it.
    eval(QStringLiteral("Promise.reject(new Error('nobody listens')); 0"));
    // Told once the pending jobs have run, as the worker's loop runs them after an evaluation.
    runtime->runPendingJobs();
    ASSERT_EQ(rejections.size(), 1u);
    ASSERT_TRUE(asScriptError(rejections[0]));
    EXPECT_EQ(asScriptError(rejections[0])->message(), "Error: nobody listens");
}

// A rejected promise that gets its handler before the jobs have run was handled: nothing is told.
TEST_F(EngineTest, ARejectionHandledBeforeTheJobsRunIsNotTold) {
    eval(QStringLiteral("globalThis.p = Promise.reject(new Error('caught later'));"));
    eval(QStringLiteral("p.catch(() => {}); 0"));
    runtime->runPendingJobs();
    EXPECT_TRUE(rejections.empty());
}

TEST_F(EngineTest, ClosingReportsHeldReferences) {
    eval(QStringLiteral("1"));
    runtime->closeJobPort();
    EXPECT_NO_THROW(runtime->close());
    EXPECT_EQ(runtime->runtimeHandle(), nullptr);

    makeRuntime({});
    const Value held = eval(QStringLiteral("(function kept() {\n return 1; })"));
    auto ref = asReference(held);
    ASSERT_TRUE(ref);
    ref->retain();
    const QStringList lines = leakReportOnClose(*runtime);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "reference leak:");
    EXPECT_EQ(lines[1], "    ADDR\tREF\tTYPE\tPROP");
    EXPECT_EQ(lines[2],
              QStringLiteral("  %1\t2\tScriptFunctionRef\tfunction kept() { ...").arg(ref->id()));
    // Freed with the report: a call now fails as released.
    EXPECT_THROW(asCallable(held)->invoke({}, Value()), ScriptException);
}

TEST_F(EngineTest, ClosingReportsHeldReferencesInTheOrderTheyWereMade) {
    std::vector<std::int64_t> ids;
    for (const char* source : {"(function a() {})", "(function b() {})", "(function c() {})"}) {
        auto ref = asReference(eval(QString::fromLatin1(source)));
        ASSERT_TRUE(ref);
        ref->retain();
        ids.push_back(ref->id());
    }
    const QStringList lines = leakReportOnClose(*runtime);
    ASSERT_EQ(lines.size(), 5);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(lines[qsizetype(i) + 2].startsWith(QStringLiteral("  %1\t").arg(ids[i])))
            << lines[qsizetype(i) + 2].toStdString();
}

TEST_F(EngineTest, ReferencesCountTheirHolders) {
    setNextReferenceId(std::numeric_limits<std::int64_t>::min());
    auto first = asReference(
        eval(QStringLiteral("({})"), 0).isMap() ? eval(QStringLiteral("(() => 1)")) : Value());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(
        asReference(newHostCallable([](const ValueList&, const Value&) { return Value(); }))->id(),
        0);

    auto fn = std::dynamic_pointer_cast<const ScriptFunctionRef>(first);
    fn->retain();
    fn->release();
    EXPECT_FALSE(fn->isReleased());
    fn->release();
    EXPECT_TRUE(fn->isReleased());
    fn->free();  // a second free changes nothing
    try {
        fn->invoke({}, Value());
        FAIL() << "released";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.error()->message(), "InternalError: JSValue released");
    }

    // After the largest id but one the counter wraps to the minimum plus 100000.
    setNextReferenceId(std::numeric_limits<std::int64_t>::max() - 1);
    EXPECT_EQ(nextReferenceId(), std::numeric_limits<std::int64_t>::max() - 1);
    EXPECT_EQ(nextReferenceId(), std::numeric_limits<std::int64_t>::min() + 100000);
}

TEST_F(EngineTest, AStoredScriptFunctionMustBeRetainedToOutliveItsCall) {
    Value kept;
    Value retained;
    const Value keep = newHostCallable(
        [&](const ValueList& args, const Value&) {
            kept = args[0];
            retained = args[1];
            retainAllIn(retained);
            return Value();
        },
        {2, 2, false});
    const Value install = eval(QStringLiteral("(keep) => keep(() => 'a', () => 'b')"));
    asCallable(install)->invoke({keep}, Value());
    releaseAllIn(install);
    EXPECT_THROW(asCallable(kept)->invoke({}, Value()), ScriptException);
    EXPECT_EQ(asCallable(retained)->invoke({}, Value()), Value("b"));
    releaseAllIn(retained);
}

TEST_F(EngineTest, AScriptFunctionFreedWhileItRunsFinishesTheCall) {
    // The function calls the host, which calls the function again; the inner call frees the
    // function's record and drops the host's last copy of it while both calls still run. The
    // engine holds no other reference to the function, so only the record keeps it alive.
    Value fn = eval(QStringLiteral(
        "(function (drop, tag) {"
        "  const inner = drop();"
        "  return tag + ':' + [1, 2, 3].map((n) => n * 2).join() + (inner ? '|' + inner : '');"
        "})"));
    ASSERT_TRUE(asCallable(fn));
    const Callable* callable = asCallable(fn);
    auto record = std::dynamic_pointer_cast<const ScriptFunctionRef>(asReference(fn));
    int depth = 0;
    Value drop;
    drop = newHostCallable(
        [&](const ValueList&, const Value&) -> Value {
            if (++depth == 1) return callable->invoke({drop, "inner"}, Value());
            record->free();
            record.reset();
            fn = Value();  // the record itself goes now
            return Value();
        },
        {0, 0, false});
    EXPECT_EQ(callable->invoke({drop, "outer"}, Value()), Value("outer:2,4,6|inner:2,4,6"));
    EXPECT_EQ(depth, 2);
    // Later calls still run (the engine has collected the function by now).
    EXPECT_EQ(eval(QStringLiteral("[1, 2].map((n) => n + 1).join()")), Value("2,3"));
}

TEST(EngineLimits, ARunawayScriptFailsAtTheDeadlineAndTheNextCallWorks) {
    test::useTestEngineLibrary();
    QStringList console;
    ScriptRuntime runtime(ScriptLimits{std::nullopt, 200, std::nullopt}, {}, {},
                          [&](const QString& l) { console << l; });
    try {
        runtime.evaluateScript(QStringLiteral("for (;;) {}"));
        FAIL() << "the loop should be interrupted";
    } catch (const ScriptException& e) {
        EXPECT_TRUE(e.error()->message().contains("interrupted"))
            << e.error()->message().toStdString();
    }
    EXPECT_EQ(runtime.evaluateScript(QStringLiteral("'still here'")), Value("still here"));
    runtime.closeJobPort();
    runtime.close();
}

TEST(EngineLimits, UnboundedAllocationFailsItsOwnRunAtTheGivenLimit) {
    test::useTestEngineLibrary();
    ScriptRuntime runtime(ScriptLimits{std::nullopt, std::nullopt, 32 << 20}, {}, {});
    // One MiB at a time, counted where the next run can read it; the array dies with the call.
    try {
        runtime.evaluateScript(
            QStringLiteral("globalThis.mib = 0;"
                           "(() => { const a = []; for (;;) { a.push(new Uint8Array(1 << 20));"
                           "                                   ++mib; } })();"));
        FAIL() << "the allocation should fail";
    } catch (const ScriptException& e) {
        EXPECT_TRUE(e.error()->message().contains("out of memory"))
            << e.error()->message().toStdString();
    }
    // The 32 MiB limit stopped it, not the library's own 1 GiB cap.
    const Value allocated = runtime.evaluateScript(QStringLiteral("mib"));
    ASSERT_TRUE(allocated.isInt()) << allocated.toText().toStdString();
    EXPECT_GE(allocated.toInt(), 16);
    EXPECT_LT(allocated.toInt(), 32);
    EXPECT_EQ(runtime.evaluateScript(QStringLiteral("[1, 2].length")), Value(2));
    runtime.closeJobPort();
    runtime.close();

    // With no limit set the library still caps memory at 1 GiB.
    ScriptRuntime uncapped(ScriptLimits{}, {}, {});
    EXPECT_THROW(uncapped.evaluateScript(QStringLiteral("new ArrayBuffer(1.5 * 2 ** 30)")),
                 ScriptException);
    EXPECT_EQ(uncapped.evaluateScript(QStringLiteral("new ArrayBuffer(1024).byteLength")),
              Value(1024));
    uncapped.closeJobPort();
    uncapped.close();
}

}  // namespace
}  // namespace quenlo::script
