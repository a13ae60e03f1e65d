#pragma once

#include <QString>

#include <mpv/render.h>

#include <cstdint>

namespace quenlo::player {

// libmpv's render API entry points of one opened library, and the client calls the video output
// needs beyond MpvBindings (a client handle of its own on an engine), looked up by name when the
// bindings are made. A library that does not open, or lacks one of them, fails the making with
// std::runtime_error. The library stays loaded for the process. Any thread may call the entry
// points as libmpv's render header allows (the update callback runs on an engine thread).
class MpvRenderBindings {
public:
    explicit MpvRenderBindings(const QString& libraryPath);
    MpvRenderBindings(const MpvRenderBindings&) = delete;
    MpvRenderBindings& operator=(const MpvRenderBindings&) = delete;

    int create(mpv_render_context** context, mpv_handle* handle, mpv_render_param* params) const {
        return m_create(context, handle, params);
    }
    void setUpdateCallback(mpv_render_context* context, mpv_render_update_fn callback,
                           void* data) const {
        m_setUpdateCallback(context, callback, data);
    }
    std::uint64_t update(mpv_render_context* context) const { return m_update(context); }
    int render(mpv_render_context* context, mpv_render_param* params) const {
        return m_render(context, params);
    }
    void reportSwap(mpv_render_context* context) const { m_reportSwap(context); }
    void free(mpv_render_context* context) const { m_free(context); }
    const char* errorString(int error) const { return m_errorString(error); }
    mpv_handle* createClient(mpv_handle* handle, const char* name) const {
        return m_createClient(handle, name);
    }
    void destroy(mpv_handle* client) const { m_destroy(client); }

private:
    decltype(&mpv_render_context_create) m_create = nullptr;
    decltype(&mpv_render_context_set_update_callback) m_setUpdateCallback = nullptr;
    decltype(&mpv_render_context_update) m_update = nullptr;
    decltype(&mpv_render_context_render) m_render = nullptr;
    decltype(&mpv_render_context_report_swap) m_reportSwap = nullptr;
    decltype(&mpv_render_context_free) m_free = nullptr;
    decltype(&mpv_error_string) m_errorString = nullptr;
    decltype(&mpv_create_client) m_createClient = nullptr;
    decltype(&mpv_destroy) m_destroy = nullptr;
};

}  // namespace quenlo::player
