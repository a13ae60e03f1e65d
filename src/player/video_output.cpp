/*
 * Renders one engine's video through libmpv's render API, into an aligned image or a framebuffer,
 * and keeps one output per engine handle. Engine threads only post wake-ups; on the UI worker
 * these read the update flags, drain the size reports, render if the path is software, and signal
 * the views. Nothing is drawn until createContext has run, at once for software and on the first
 * attachOpenGl for OpenGL. The ready completion carries that result, or an early dispose, back to
 * the waiting channel call.
 */
#include "player/video_output.h"

#include "base/app_log.h"
#include "player/mpv_bindings.h"
#include "player/mpv_render_bindings.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mpv/render_gl.h>

#include <cstdlib>
#include <stdexcept>

namespace quenlo::player {

using base::Value;
using base::ValueMap;

namespace {

// Software frames: rows start on 64-byte bounds, as libmpv's SIMD paths like.
constexpr int kRowAlignment = 64;

// libmpv resolves its GL functions through this, so the view's context must be current while the
// render context is made; with none current each lookup gives null.
void* glProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

QImage alignedImage(QSize size) {
    // Rounds the row up to the next 64 bytes: 100 pixels are 400 bytes, (400 + 63) / 64 = 7, so
    // the stride is 448. It also makes the total a multiple of the alignment, as aligned_alloc
    // requires.
    const int stride = (size.width() * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    void* data = std::aligned_alloc(kRowAlignment, size_t(stride) * size_t(size.height()));
    if (!data) throw std::bad_alloc();
    // The image takes over the buffer: the cleanup function frees it when the last QImage sharing
    // it goes.
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void* p) { std::free(p); }, data);
}

}  // namespace

QRectF fittedPictureRect(VideoFit fit, QSizeF picture, QSizeF view) {
    if (picture.isEmpty() || view.isEmpty()) return {};
    QSizeF size = picture;
    switch (fit) {
        case VideoFit::Contain:
            size = picture.scaled(view, Qt::KeepAspectRatio);
            break;
        case VideoFit::Fill:
            size = view;
            break;
        case VideoFit::None:
            break;
    }
    // Half the difference on each side centres the picture. A 1920x1080 picture contained in a
    // 1000x1000 view becomes 1000x562.5 at (0, 218.75); with None in a 1280x720 view it starts at
    // (-320, -180).
    return QRectF(QPointF((view.width() - size.width()) / 2, (view.height() - size.height()) / 2),
                  size);
}

// The render update callback's data: lives until the render context is freed, after which libmpv
// calls no more. `posted` keeps to one wake-up in flight.
struct VideoOutput::Relay {
    // Weak, so that neither the relay nor a queued wake-up keeps an output alive.
    std::weak_ptr<VideoOutput> output;
    std::atomic<bool> posted{false};
    // The same guard for the watching client's wake-ups, kept apart so that a pending size report
    // never swallows a frame's wake-up.
    std::atomic<bool> watchPosted{false};
};

VideoOutput::VideoOutput(std::shared_ptr<const MpvRenderBindings> render,
                         std::shared_ptr<MpvBindings> mpv, mpv_handle* handle, std::int64_t id,
                         VideoOutputPath path, ResizeReport report)
    : m_render(std::move(render)),
      m_mpv(std::move(mpv)),
      m_handle(handle),
      m_id(id),
      m_path(path),
      m_report(std::move(report)) {}

VideoOutput::~VideoOutput() {
    dispose();
}

void VideoOutput::onRenderUpdate(void* data) {
    auto* relay = static_cast<Relay*>(data);
    // The exchange gives the old value: the first call posts, later ones return until
    // handleRenderUpdate clears the flag.
    if (relay->posted.exchange(true)) return;
    // The task carries its own copy of the weak pointer and not the relay, which freeContext may
    // have destroyed by the time the task runs.
    postToUiWorker([weak = relay->output] {
        if (auto output = weak.lock()) output->handleRenderUpdate();
    });
}

void VideoOutput::onWatchWakeup(void* data) {
    auto* relay = static_cast<Relay*>(data);
    if (relay->watchPosted.exchange(true)) return;
    postToUiWorker([weak = relay->output] {
        if (auto output = weak.lock()) output->drainWatch();
    });
}

void VideoOutput::drainWatch() {
    // Cleared before the queue is read: an event that arrives during the loop then posts a new
    // wake-up, where clearing afterwards could lose it.
    if (m_relay) m_relay->watchPosted = false;
    if (!m_watch) return;
    // Kept to tell a video that went from one whose size is not known yet. A first frame may have
    // set the picture while the size was still empty, and a drain without news must not take that
    // back.
    const QSize before = m_observedSize;
    for (;;) {
        // A timeout of 0 returns at once with MPV_EVENT_NONE when the queue is empty, which ends
        // the loop.
        mpv_event* event = m_mpv->waitEvent(m_watch, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE) continue;
        const auto* property = static_cast<const mpv_event_property*>(event->data);
        // The data is an int64 only when the format says so. A property that is unavailable comes
        // without a value and counts as 0, which makes the observed size empty.
        const int value = property->format == MPV_FORMAT_INT64
                              ? int(*static_cast<const std::int64_t*>(property->data))
                              : 0;
        // The numbers 1 and 2 are those given to observeProperty in createContext. Width and
        // height arrive as separate events, so the size is passed on only after the loop, not half
        // changed.
        if (event->reply_userdata == 1) m_observedSize.setWidth(value);
        if (event->reply_userdata == 2) m_observedSize.setHeight(value);
    }
    setVideoSize(m_observedSize);
    if (!m_observedSize.isEmpty())
        setHasPicture(true);
    else if (!before.isEmpty())
        setHasPicture(false);  // the video went
}

void VideoOutput::handleRenderUpdate() {
    // Cleared before the flags are read, so that an update coming in meanwhile posts again.
    if (m_relay) m_relay->posted = false;
    if (!m_context) return;
    const std::uint64_t flags = m_render->update(m_context);
    if (!(flags & MPV_RENDER_UPDATE_FRAME)) return;
    // The size reports the engine has queued by now go with this frame, instead of trailing it
    // by their own wake-up; the frame is shown without waiting for them.
    drainWatch();
    // The drain reports sizes and emits signals, and what those run may have freed the context.
    if (!m_context) return;
    setHasPicture(true);
    if (m_path == VideoOutputPath::Software) renderSoftware();
    emit frameReady();
}

void VideoOutput::createContext(mpv_render_param* params) {
    // Shared by both paths. A disposed output refuses; one that already has its context leaves it
    // as it is, so a second start does nothing.
    if (m_disposed) throw std::runtime_error("The video output was disposed.");
    if (m_context) return;
    if (const int status = m_render->create(&m_context, m_handle, params); status < 0) {
        m_context = nullptr;
        const QString why =
            QStringLiteral("mpv_render_context_create failed: ") + m_render->errorString(status);
        // The completion fails as well as the exception being thrown: with OpenGL the view catches
        // the exception, and the channel call waiting in create() learns the reason only from
        // here.
        m_ready.fail(why);
        throw std::runtime_error(why.toStdString());
    }
    m_relay = std::make_unique<Relay>();
    // This needs a shared_ptr to own the output already, so it could not be done in the
    // constructor. It is set before the callback is registered, since libmpv may call from another
    // thread from then on.
    m_relay->output = weak_from_this();
    m_render->setUpdateCallback(m_context, &VideoOutput::onRenderUpdate, m_relay.get());
    // A client has its own event queue, so draining it takes no events from the engine's main
    // handle. Without it frames are still rendered, only no sizes are observed.
    m_watch = m_render->createClient(m_handle, "video-output");
    if (m_watch) {
        m_mpv->observeProperty(m_watch, 1, QStringLiteral("dwidth"), MPV_FORMAT_INT64);
        m_mpv->observeProperty(m_watch, 2, QStringLiteral("dheight"), MPV_FORMAT_INT64);
        m_mpv->setWakeupCallback(m_watch, &VideoOutput::onWatchWakeup, m_relay.get());
    }
    m_ready.complete();
    // The output exists but shows nothing yet: an empty rectangle until the first frame.
    if (m_report) m_report(m_id, QRectF());
}

void VideoOutput::startSoftware() {
    // Size, format and buffer are given with each frame in renderInto. The INVALID entry ends the
    // list, as no count is passed.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    createContext(params);
}

void VideoOutput::attachOpenGl(std::function<void()> makeCurrent,
                               std::function<void()> doneCurrent) {
    m_makeCurrent = std::move(makeCurrent);
    m_doneCurrent = std::move(doneCurrent);
    mpv_opengl_init_params init{&glProcAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    createContext(params);
}

void VideoOutput::setFit(VideoFit fit) {
    // The first value, Contain, matches libmpv's defaults, so an output that never leaves it sets
    // no option.
    if (fit == m_fit) return;
    m_fit = fit;
    // The choice is remembered, but the handle is not used after disposal, as the engine may be
    // gone.
    if (m_disposed) return;
    // Contain gives keepaspect yes and video-unscaled no, Fill gives no and no, None gives yes and
    // yes.
    m_mpv->setPropertyString(m_handle, QStringLiteral("keepaspect"),
                             fit == VideoFit::Fill ? QStringLiteral("no") : QStringLiteral("yes"));
    m_mpv->setPropertyString(m_handle, QStringLiteral("video-unscaled"),
                             fit == VideoFit::None ? QStringLiteral("yes") : QStringLiteral("no"));
}

void VideoOutput::setTargetSize(QSize size) {
    if (size == m_targetSize) return;
    // Stored even when nothing is rendered now: the next frame takes this size.
    m_targetSize = size;
    // Once the video has gone (a file's end lets the engine's video output go) a render gives
    // black: the last frame is kept as it is, and the views scale it to their size.
    if (m_path == VideoOutputPath::Software && m_context && !m_frame.isNull() && m_hasPicture) {
        renderSoftware();
        emit frameReady();
    }
}

void VideoOutput::setVideoSize(QSize size) {
    // An empty size is ignored, so after the video goes the last size stays and a view can still
    // place the last picture.
    if (size.isEmpty() || size == m_videoSize) return;
    m_videoSize = size;
    if (m_report) m_report(m_id, QRectF(QPointF(0, 0), QSizeF(size)));
    emit videoSizeChanged(size);
}

void VideoOutput::setHasPicture(bool hasPicture) {
    // Called for every frame, so only a real change may emit.
    if (hasPicture == m_hasPicture) return;
    m_hasPicture = hasPicture;
    emit hasPictureChanged(hasPicture);
}

void VideoOutput::renderSoftware() {
    // Until a view has given its size, frames are rendered at the video's own.
    const QSize size = m_targetSize.isEmpty() ? m_videoSize : m_targetSize;
    if (size.isEmpty()) {
        // Before the size is known the frame is still taken, so the engine goes on; into a scrap
        // image that nobody shows.
        QImage scrap = alignedImage(QSize(16, 16));
        renderInto(scrap);
        return;
    }
    // The buffer is reused from frame to frame and made anew only when the size changes.
    if (m_frame.size() != size) m_frame = alignedImage(size);
    if (renderInto(m_frame)) ++m_framesRendered;
}

bool VideoOutput::renderInto(QImage& image) {
    const QSize size = image.size();
    int swSize[2] = {size.width(), size.height()};
    size_t stride = size_t(image.bytesPerLine());
    int block = 0;
    // "bgr0" is the byte order of Format_RGB32 on little-endian machines; the two must change
    // together.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, swSize},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return m_render->render(m_context, params) >= 0;
}

void VideoOutput::renderOpenGl(int fbo, QSize size, bool flipY) {
    if (!m_context || size.isEmpty()) return;
    // The last field is the framebuffer's internal format, where 0 stands for unknown.
    mpv_opengl_fbo target{fbo, size.width(), size.height(), 0};
    int flip = flipY ? 1 : 0;
    // Never wait inside the render for the frame's display time: the UI worker also answers the
    // engine's hooks and events, and a wait there holds them up.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // Each successful draw counts, so a repaint of the same frame raises the number too.
    if (m_render->render(m_context, params) >= 0) ++m_framesRendered;
}

void VideoOutput::reportSwap() {
    // A swap can still be signalled after the context was freed, or before it was made.
    if (m_context) m_render->reportSwap(m_context);
}

void VideoOutput::detachOpenGl() {
    // The caller has the context current, so makeCurrent is not called. Dropping both functions
    // afterwards keeps a later dispose() from calling into a widget that is gone.
    freeContext();
    m_makeCurrent = {};
    m_doneCurrent = {};
}

void VideoOutput::freeContext() {
    if (!m_context) return;
    // After the free returns libmpv calls the update callback no more; a wake-up already posted
    // finds the context gone. The watching client goes too: the engine is destroyed only after
    // every client of it.
    m_render->free(std::exchange(m_context, nullptr));
    if (auto* watch = std::exchange(m_watch, nullptr)) {
        m_mpv->setWakeupCallback(watch, nullptr, nullptr);
        m_render->destroy(watch);
    }
    // Last, because both callbacks hold a raw pointer to the relay.
    m_relay.reset();
}

void VideoOutput::dispose() {
    if (m_disposed) return;
    // Set first, so that a nested call returns at once and createContext makes no new context.
    m_disposed = true;
    if (m_context && m_makeCurrent) m_makeCurrent();
    freeContext();
    if (m_doneCurrent) m_doneCurrent();
    m_makeCurrent = {};
    m_doneCurrent = {};
    // Whoever still waits for the output gets a failure instead of waiting for good.
    if (!m_ready.isCompleted()) m_ready.fail(QStringLiteral("The video output was disposed."));
}

// The manager.

VideoOutputManager::VideoOutputManager(QString libraryPath)
    : m_libraryPath(std::move(libraryPath)) {}

VideoOutputManager::~VideoOutputManager() {
    // Views may share the outputs and outlive the manager. Disposing them here also ends their
    // size reports, which go through a raw pointer to this manager.
    for (auto& [handle, output] : m_outputs) output->dispose();
}

bool isSoftwareRasterizer(const QString& renderer) {
    // Mesa's llvmpipe, softpipe and swrast, the classic "Software Rasterizer", OpenSWR, and the
    // rasterizers of Windows' and macOS's GL layers.
    static const char* const kNames[] = {"llvmpipe",
                                         "softpipe",
                                         "swrast",
                                         "software rasterizer",
                                         "swr ",
                                         "gdi generic",
                                         "apple software renderer"};
    // The added space lets "swr " match at the end of the text as well: "OpenSWR" becomes "openswr
    // ".
    const QString lower = renderer.toLower() + QLatin1Char(' ');
    for (const char* name : kNames)
        if (lower.contains(QLatin1String(name))) return true;
    return false;
}

VideoOutputPath chooseVideoOutputPath(const QString& renderer, const QString& asked) {
    // Tested before the request: "opengl" asked without a usable context still gives the software
    // path. An unknown request falls through to the probe's result.
    if (renderer.isEmpty()) return VideoOutputPath::Software;
    if (asked == QLatin1String("software")) return VideoOutputPath::Software;
    if (asked == QLatin1String("opengl")) return VideoOutputPath::OpenGl;
    return isSoftwareRasterizer(renderer) ? VideoOutputPath::Software : VideoOutputPath::OpenGl;
}

QString VideoOutputManager::openGlRenderer() {
    // The static runs the probe once and keeps its result, an empty one too, for the whole
    // process. Before the application object exists the platform name is empty, so a call that
    // early would settle on software.
    static const QString renderer = []() -> QString {
        const QString platform = QGuiApplication::platformName();
        if (platform.isEmpty() || platform == QLatin1String("offscreen") ||
            platform == QLatin1String("minimal"))
            return {};
        QOpenGLContext context;
        if (!context.create()) return {};
        QOffscreenSurface surface;
        surface.create();
        if (!context.makeCurrent(&surface)) return {};
        const auto* text = context.functions()->glGetString(GL_RENDERER);
        // Copied while the context is current, since the text belongs to GL.
        QString name = text ? QString::fromLatin1(reinterpret_cast<const char*>(text)) : QString();
        context.doneCurrent();
        // A context that names no renderer still draws.
        return name.isEmpty() ? QStringLiteral("unnamed") : name;
    }();
    return renderer;
}

bool VideoOutputManager::openGlAvailable() {
    return !openGlRenderer().isEmpty();
}

VideoOutputPath VideoOutputManager::path() {
    if (m_forcedPath) return *m_forcedPath;
    // The variable is read at each call, but the renderer text comes from the single probe.
    return chooseVideoOutputPath(openGlRenderer(), qEnvironmentVariable("QUENLO_VIDEO_OUTPUT"));
}

std::shared_ptr<VideoOutput> VideoOutputManager::outputFor(mpv_handle* handle) {
    if (!handle) return nullptr;
    // The channel's Create and a view may ask in either order; both get the same output.
    if (auto it = m_outputs.find(handle); it != m_outputs.end()) return it->second;
    if (!m_render) {
        m_render = std::make_shared<MpvRenderBindings>(m_libraryPath);
        m_mpv = std::make_shared<MpvBindings>(m_libraryPath);
    }
    const VideoOutputPath chosen = path();
    base::DebugLine() << "VideoOutput:"
                      << (chosen == VideoOutputPath::OpenGl ? "OpenGL" : "software") << "rendering";
    auto report = [this, handle](std::int64_t id, QRectF rect) {
        receiveCall(QStringLiteral("VideoOutput.Resize"),
                    ValueMap{{"handle", std::int64_t(quintptr(handle))},
                             {"id", id},
                             {"rect", ValueMap{{"left", rect.left()},
                                               {"top", rect.top()},
                                               {"width", rect.width()},
                                               {"height", rect.height()}}}});
    };
    // The path is fixed here for the output's life, so a later setPath() does not touch it.
    auto output =
        std::make_shared<VideoOutput>(m_render, m_mpv, handle, m_nextId++, chosen, report);
    m_outputs[handle] = output;
    return output;
}

// The arguments are taken by value, so they last while the coroutine is suspended.
QCoro::Task<base::Value> VideoOutputManager::invokeMethod(QString method, ValueMap arguments) {
    // The handle travels as a number. Text that is no number converts to 0, a null handle, which
    // create() refuses.
    auto* handle =
        reinterpret_cast<mpv_handle*>(quintptr(arguments.at("handle").toText().toULongLong()));
    if (method == QLatin1String("VideoOutputManager.Create")) {
        co_await create(handle);
    } else if (method == QLatin1String("VideoOutputManager.Dispose")) {
        disposeOutput(handle);
    } else {
        throw std::runtime_error(("Unknown method: " + method).toStdString());
    }
    co_return Value();
}

QCoro::Task<> VideoOutputManager::create(mpv_handle* handle) {
    // This local reference keeps the output alive during the wait, even if a Dispose call removes
    // it from the map meanwhile; the wait then ends with that failure.
    auto output = outputFor(handle);
    if (!output) throw std::runtime_error("No engine handle was given.");
    if (output->path() == VideoOutputPath::Software) output->startSoftware();
    // With OpenGL the first view that shows the output gives it its context.
    co_await output->ready().wait();
    if (auto failure = output->ready().failure()) throw std::runtime_error(failure->toStdString());
}

void VideoOutputManager::disposeOutput(mpv_handle* handle) {
    auto it = m_outputs.find(handle);
    // An unknown handle, or one disposed before, is ignored.
    if (it == m_outputs.end()) return;
    auto output = it->second;
    // The output leaves the map before it is disposed, so a lookup made during disposal does not
    // find it; the local pointer keeps it alive until then.
    m_outputs.erase(it);
    output->dispose();
}

}  // namespace quenlo::player
