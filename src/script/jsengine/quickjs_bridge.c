/* The few engine internals that the public QuickJS header does not reach: the namespace object of
 * a module, class tests and the runtime's opaque pointer of a context in one step. Built with the
 * engine's own sources and flags. */
#include "quickjs.c"

JSValue jsq_module_namespace(JSContext *ctx, JSValueConst module)
{
    return js_get_module_ns(ctx, JS_VALUE_GET_PTR(module));
}

int jsq_is_promise(JSValueConst v)
{
    return JS_GetOpaque(v, JS_CLASS_PROMISE) != NULL;
}

int jsq_is_array_buffer(JSValueConst v)
{
    return JS_GetOpaque(v, JS_CLASS_ARRAY_BUFFER) != NULL ||
           JS_GetOpaque(v, JS_CLASS_SHARED_ARRAY_BUFFER) != NULL;
}

void *jsq_context_runtime_opaque(JSContext *ctx)
{
    return ctx->rt->user_opaque;
}
