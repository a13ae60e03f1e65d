/*
 * Resolves the render and client entry points when the object is made, so a finished instance
 * holds no null pointer and the inline wrappers in the header can call straight through without
 * checks. The first missing entry ends construction with its name in the error.
 */
#include "player/mpv_render_bindings.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace quenlo::player {

namespace {

template <class Fn>
void bindEntry(void* library, Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(dlsym(library, name));
    if (!slot) throw std::runtime_error(std::string("libmpv lacks ") + name);
}

}  // namespace

MpvRenderBindings::MpvRenderBindings(const QString& libraryPath) {
    // RTLD_NOLOAD first: the player has usually opened the library already.
    const QByteArray path = libraryPath.toUtf8();
    void* library = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    // Null from the first try means no copy is resident yet, so this one really loads it.
    if (!library) library = dlopen(path.constData(), RTLD_NOW);
    if (!library) throw std::runtime_error("libmpv did not open: " + path.toStdString());
    bindEntry(library, m_create, "mpv_render_context_create");
    bindEntry(library, m_setUpdateCallback, "mpv_render_context_set_update_callback");
    bindEntry(library, m_update, "mpv_render_context_update");
    bindEntry(library, m_render, "mpv_render_context_render");
    bindEntry(library, m_reportSwap, "mpv_render_context_report_swap");
    bindEntry(library, m_free, "mpv_render_context_free");
    bindEntry(library, m_errorString, "mpv_error_string");
    // This client and destroy pair serves a separate handle on an engine.
    bindEntry(library, m_createClient, "mpv_create_client");
    bindEntry(library, m_destroy, "mpv_destroy");
}

}  // namespace quenlo::player
