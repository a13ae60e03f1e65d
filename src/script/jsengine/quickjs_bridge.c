/* The few engine internals that the public QuickJS header does not reach: the namespace object of
 * a module, class tests, the runtime's opaque pointer of a context in one step, strings made
 * from and read as their code units, and arrays made from their values in one step. Built with the engine's own sources and flags. */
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

/* A string of UTF-16 code units, kept in 8 bits when every unit fits (as the engine does). */
JSValue jsq_new_string_utf16(JSContext *ctx, const uint16_t *units, size_t length)
{
    JSString *str;
    size_t i;

    if (length > JS_STRING_LEN_MAX)
        return JS_ThrowInternalError(ctx, "string too long");
    for (i = 0; i < length; i++) {
        if (units[i] >= 0x100)
            return js_new_string16(ctx, units, (int)length);
    }
    if (length == 0)
        return JS_AtomToString(ctx, JS_ATOM_empty_string);
    str = js_alloc_string(ctx, (int)length, 0);
    if (!str)
        return JS_EXCEPTION;
    for (i = 0; i < length; i++)
        str->u.str8[i] = (uint8_t)units[i];
    str->u.str8[length] = '\0';
    return JS_MKPTR(JS_TAG_STRING, str);
}

/* The code units of a string value, borrowed from it: Latin-1 bytes, or UTF-16 units when wide.
 * NULL for any other value. */
const void *jsq_string_units(JSValueConst v, size_t *length, int *wide)
{
    JSString *str;

    if (JS_VALUE_GET_TAG(v) != JS_TAG_STRING)
        return NULL;
    str = JS_VALUE_GET_STRING(v);
    *length = str->len;
    *wide = str->is_wide_char;
    return str->is_wide_char ? (const void *)str->u.str16 : (const void *)str->u.str8;
}

/* A new array of count values, which it takes over (and frees when it cannot be made). */
JSValue jsq_new_array_of(JSContext *ctx, JSValue *values, uint32_t count)
{
    JSValue array = JS_NewArray(ctx);
    JSObject *p;
    uint32_t i;

    if (JS_IsException(array) ||
        (count > 0 && expand_fast_array(ctx, JS_VALUE_GET_OBJ(array), count) < 0)) {
        for (i = 0; i < count; i++)
            JS_FreeValue(ctx, values[i]);
        JS_FreeValue(ctx, array);
        return JS_EXCEPTION;
    }
    p = JS_VALUE_GET_OBJ(array);
    memcpy(p->u.array.u.values, values, sizeof(JSValue) * count);
    p->u.array.count = count;
    p->prop[0].u.value = JS_NewUint32(ctx, count);
    return array;
}
