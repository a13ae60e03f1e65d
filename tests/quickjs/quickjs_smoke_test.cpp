#include <quickjs.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuickJs, RunsModernScriptsAndPumpsTheirJobs) {
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);
    const std::string src = R"(
        class Counter {
            #n = 0;
            static of(n) { const c = new Counter(); for (let i = 0; i < n; i++) c.inc(); return c; }
            inc() { this.#n++; return this; }
            get value() { return this.#n ?? -1; }
        }
        globalThis.result = 'pending';
        const later = (v) => new Promise((resolve) => resolve(v));
        (async () => {
            const a = await later(Counter.of(3).value);
            const b = await later(2n ** 64n);
            const { x = 1, ...rest } = { y: 2, z: 3 };
            globalThis.result = `${a}:${b}:${x}:${Object.keys(rest).join()}:${[1, [2]].flat()?.length}`;
        })();
    )";
    JSValue r = JS_Eval(ctx, src.c_str(), src.size(), "<smoke>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(r));
    JS_FreeValue(ctx, r);

    JSContext* jobCtx = nullptr;
    int jobs = 0;
    while (JS_ExecutePendingJob(rt, &jobCtx) > 0) ++jobs;
    EXPECT_GT(jobs, 0);

    JSValue global = JS_GetGlobalObject(ctx);
    JSValue value = JS_GetPropertyStr(ctx, global, "result");
    const char* text = JS_ToCString(ctx, value);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "3:18446744073709551616:1:y,z:2");
    JS_FreeCString(ctx, text);
    JS_FreeValue(ctx, value);
    JS_FreeValue(ctx, global);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
}

}  // namespace
