#pragma once

#include "player/completion.h"
#include "player/video_controller.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

namespace quenlo::player {

class MpvBindings;
class MpvRenderBindings;

// How the picture is drawn: libmpv's OpenGL renderer in the view's GL context, or its software
// renderer into an image that the view paints.
enum class VideoOutputPath { OpenGl, Software };

// The path outputs take: `asked` ("opengl", "software", else nothing asked) where it can be had,
// else OpenGL when a context can be made (`renderer` not empty) and its renderer is no software
// rasterizer, else the software path.
VideoOutputPath chooseVideoOutputPath(const QString& renderer, const QString& asked);
// Whether a GL_RENDERER text names a rasterizer that draws on the CPU.
bool isSoftwareRasterizer(const QString& renderer);

// How the picture fills the view: scaled to fit inside it keeping its aspect, stretched to it, or
// at its own size; always centred, the rest black.
enum class VideoFit { Contain, Fill, None };

// The picture rectangle of a picture of `picture` size in a view of `view` size under `fit`
// (centred; with None it may reach outside the view). Empty when either size is empty.
QRectF fittedPictureRect(VideoFit fit, QSizeF picture, QSizeF view);

// The picture of one engine over libmpv's render API. UI worker only; owned by its
// VideoOutputManager and shared with the views that show it.
//
// Frames are asked for only when the engine's render update callback fires: the callback (on an
// engine thread) posts one wake-up at a time to the UI worker, which reads the update flags and,
// when a frame is due, renders it (software) or emits frameReady so the view draws it (OpenGL).
// Per frame the UI worker makes no call that waits for the engine's core (the core may itself be
// waiting for that frame to be rendered): the picture size comes from a client handle of the
// output's own that observes it, drained without waiting. Only a change of fit sets engine
// options directly.
// The render context is freed by dispose(), or by the destructor, always before the engine is
// destroyed, since the player runs its dispose callbacks first; with OpenGL the view's context is
// made current for it. The engine of a player dropped without dispose would wait for both.
class VideoOutput : public QObject, public std::enable_shared_from_this<VideoOutput> {
    Q_OBJECT
public:
    // The output reports its picture rectangle (0, 0, width, height) with this.
    using ResizeReport = std::function<void(std::int64_t id, QRectF rect)>;

    VideoOutput(std::shared_ptr<const MpvRenderBindings> render, std::shared_ptr<MpvBindings> mpv,
                mpv_handle* handle, std::int64_t id, VideoOutputPath path, ResizeReport report);
    ~VideoOutput() override;

    mpv_handle* handle() const { return m_handle; }
    std::int64_t id() const { return m_id; }
    VideoOutputPath path() const { return m_path; }
    // Succeeds once the render context exists; fails when it cannot be made.
    const Completion& ready() const { return m_ready; }
    bool isDisposed() const { return m_disposed; }
    // The display size of the latest frame (empty before the first one).
    QSize videoSize() const { return m_videoSize; }
    // The engine's display size as last observed: empty while no video is loaded. Drained before
    // each frame is rendered, so a frame comes with the size reports queued by then.
    QSize engineVideoSize() const { return m_observedSize; }
    // Whether the current video has a picture to show: from its first frame on, which the engine
    // gives before it reports the size (the renderer places the picture itself), or once its size
    // is known; false again when the engine reports the video gone.
    bool hasPicture() const { return m_hasPicture; }
    // The engine's own fit: keepaspect and video-unscaled follow it.
    void setFit(VideoFit fit);

    // Software path: makes the render context at once.
    void startSoftware();
    // The size the software frames are rendered at (the view's size in device pixels); renders
    // the current frame again at once when it changes.
    void setTargetSize(QSize size);
    // The latest software frame; null before the first one.
    const QImage& frame() const { return m_frame; }
    // Number of frames rendered so far (software) or drawn (OpenGL).
    std::int64_t framesRendered() const { return m_framesRendered; }

    // OpenGL path, called with the view's GL context current: makes the render context in it.
    // `makeCurrent` and `doneCurrent` let dispose() free it in that context later.
    void attachOpenGl(std::function<void()> makeCurrent, std::function<void()> doneCurrent);
    // With the view's context current: draws the current frame into `fbo` of `size` pixels.
    void renderOpenGl(int fbo, QSize size, bool flipY);
    // After the view's frame was swapped.
    void reportSwap();
    // With the view's context current, when that context goes away: frees the render context.
    void detachOpenGl();

    // Frees the render context (the GL one in its context); idempotent.
    void dispose();

signals:
    // A new frame is ready: repaint (OpenGL) or paint frame() (software).
    void frameReady();
    void videoSizeChanged(QSize size);
    void hasPictureChanged(bool hasPicture);

private:
    struct Relay;
    static void onRenderUpdate(void* data);
    static void onWatchWakeup(void* data);
    void handleRenderUpdate();
    void drainWatch();
    void createContext(mpv_render_param* params);
    void renderSoftware();
    bool renderInto(QImage& image);
    void setVideoSize(QSize size);
    void setHasPicture(bool hasPicture);
    void freeContext();

    std::shared_ptr<const MpvRenderBindings> m_render;
    std::shared_ptr<MpvBindings> m_mpv;
    mpv_handle* m_handle;
    std::int64_t m_id;
    VideoOutputPath m_path;
    ResizeReport m_report;
    Completion m_ready;
    mpv_render_context* m_context = nullptr;
    mpv_handle* m_watch = nullptr;   // observes the picture size; destroyed with the context
    std::unique_ptr<Relay> m_relay;  // outlives the render context; the callback's data
    std::function<void()> m_makeCurrent;
    std::function<void()> m_doneCurrent;
    QSize m_videoSize;
    QSize m_observedSize;  // dwidth and dheight as last reported
    QSize m_targetSize;
    QImage m_frame;
    std::int64_t m_framesRendered = 0;
    bool m_hasPicture = false;
    VideoFit m_fit = VideoFit::Contain;
    bool m_disposed = false;
};

// The desktop side of the player plugin's channel, in process: "VideoOutputManager.Create" makes
// the output of an engine handle and completes when the output can render (at once with the
// software path; once a view has given its GL context with OpenGL) or fails with the reason;
// "VideoOutputManager.Dispose" frees it. The output reports "VideoOutput.Resize" calls back over
// the same channel. Which path outputs take is decided once per process and logged: OpenGL when a
// GL context can be made on the running platform and a graphics device draws it; the software path
// on Qt's offscreen platform, without a context, and where the context is drawn by a software
// rasterizer (Mesa's llvmpipe and the like). There the CPU would also compose every frame of the
// window that holds a GL widget, which costs several times what the software path does for the
// same picture. QUENLO_VIDEO_OUTPUT=opengl or =software overrides the choice. UI worker.
class VideoOutputManager : public PlayerChannel {
public:
    // `libraryPath` is the libmpv file the engines come from.
    explicit VideoOutputManager(QString libraryPath);
    ~VideoOutputManager() override;

    QCoro::Task<base::Value> invokeMethod(QString method, base::ValueMap arguments) override;

    // The output of a handle, made (without its render context) on first request. Views call it
    // to find the output they draw; null for a null handle.
    std::shared_ptr<VideoOutput> outputFor(mpv_handle* handle);
    // Forces the path of outputs made from now on (tests, benchmarks); absent: decided by probe.
    void setPath(std::optional<VideoOutputPath> path) { m_forcedPath = path; }
    VideoOutputPath path();

    // Whether an OpenGL context can be made here (probed once per process).
    static bool openGlAvailable();
    // The probed context's GL_RENDERER text; empty when no context can be made.
    static QString openGlRenderer();

private:
    QCoro::Task<> create(mpv_handle* handle);
    void disposeOutput(mpv_handle* handle);

    QString m_libraryPath;
    std::shared_ptr<const MpvRenderBindings> m_render;
    std::shared_ptr<MpvBindings> m_mpv;
    std::optional<VideoOutputPath> m_forcedPath;
    std::unordered_map<mpv_handle*, std::shared_ptr<VideoOutput>> m_outputs;
    std::int64_t m_nextId = 1;
};

}  // namespace quenlo::player
