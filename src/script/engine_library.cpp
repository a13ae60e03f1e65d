/*
 * Finds the engine library, looks up its entry points by name and converts text between the engine
 * and Qt. The first call through a js wrapper reaches bindEngineEntry, which opens the library if
 * needed and returns the address that the wrapper's slot keeps. A failed open or lookup throws
 * EngineLoadError. The text functions use those wrappers, so they too can trigger loading. A
 * per-thread counter tells whether host callbacks are running.
 */
#include "script/engine_library.h"

#include "script/script_error.h"

#include <dlfcn.h>

#include <array>
#include <mutex>

namespace quenlo::script {

namespace {

// Expanded from the same list as EngineEntry, so an entry's enum value is its index here.
constexpr std::array kEntryNames = {
#define QUENLO_ENGINE_NAME(name) #name,
    QUENLO_ENGINE_ENTRIES(QUENLO_ENGINE_NAME)
#undef QUENLO_ENGINE_NAME
};

// The opened library (or the program itself); made once, never closed.
void* libraryHandle() {
    static std::once_flag once;
    static void* handle = nullptr;
    static QString failure;
    // The lambda records a failure instead of throwing, so the flag counts as done: the open is
    // not tried again, and later calls throw the same text.
    std::call_once(once, [] {
        const bool uiTest = qgetenv("UI_TEST") == "true";
        const auto path = engineLibraryPath(platform::currentPlatformKind(), uiTest);
        handle = path ? dlopen(path->toUtf8().constData(), RTLD_NOW | RTLD_LOCAL)
                      : dlopen(nullptr, RTLD_NOW);
        if (!handle) {
            const char* error = dlerror();
            failure = QString::fromUtf8(error ? error : "cannot open the engine library");
        }
    });
    if (!handle) throw EngineLoadError(failure.toStdString());
    return handle;
}

// A count, not a flag: when a nested scope ends, the depth goes from 2 to 1 and active() stays
// true.
thread_local int t_callbackDepth = 0;

}  // namespace

std::optional<QString> engineLibraryPath(platform::PlatformKind platform, bool uiTest) {
    using platform::PlatformKind;
    if (uiTest) {
        switch (platform) {
            case PlatformKind::Windows:
                return QStringLiteral("test/build/Debug/jsenginetest.dll");
            case PlatformKind::MacOS:
                return QStringLiteral("test/build/libjsenginetest.dylib");
            default:
                return QStringLiteral("test/build/libjsenginetest.so");
        }
    }
    switch (platform) {
        case PlatformKind::Windows:
            return QStringLiteral("js_engine_plugin.dll");
        case PlatformKind::Android:
            return QStringLiteral("libjs.so");
        default:
            return std::nullopt;
    }
}

void* bindEngineEntry(EngineEntry entry) {
    const char* name = kEntryNames[size_t(entry)];
    void* address = dlsym(libraryHandle(), name);
    if (!address) throw EngineLoadError(std::string("the engine library does not export ") + name);
    return address;
}

QString engineValueToText(JSContext* ctx, JSValue* holder) {
    intptr_t length = 0;
    int32_t wide = 0;
    // The length counts units, not bytes, and is passed on, so embedded NULs survive. A null
    // result leads to the conversion below.
    if (const void* units = js::jsStringUnits(holder, &length, &wide)) {
        if (wide) return QString(static_cast<const QChar*>(units), qsizetype(length));
        return QString::fromLatin1(static_cast<const char*>(units), qsizetype(length));
    }
    const char* text = js::jsToCString(ctx, holder);
    if (!text) {
        // A failed conversion leaves its own exception pending; it is not the caller's.
        releaseValue(ctx, js::jsGetException(ctx));
        throwScriptError(QStringLiteral("JSValue cannot convert to string"));
    }
    // Copied before the engine's buffer is freed.
    QString result = QString::fromUtf8(text);
    js::jsFreeCString(ctx, text);
    return result;
}

JSValue* textToEngine(JSContext* ctx, const QString& text) {
    return js::jsNewStringUtf16(ctx, reinterpret_cast<const uint16_t*>(text.constData()),
                                intptr_t(text.size()));
}

EngineCallbackScope::EngineCallbackScope() {
    ++t_callbackDepth;
}
EngineCallbackScope::~EngineCallbackScope() {
    --t_callbackDepth;
}
bool EngineCallbackScope::active() {
    return t_callbackDepth > 0;
}

}  // namespace quenlo::script
