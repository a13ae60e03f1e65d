#include "player/view/video_view.h"

#include "base/app_log.h"
#include "player/platform_player.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace quenlo::player::view {

namespace {

// A view may move to another page of the same window (the full-screen copy borrows the embedded
// page's view): with the GL contexts of the process shared, Qt keeps the view's context over the
// move instead of making a new one, so libmpv's render context in it lives on and the engine's
// video output is not torn down mid-play. The attribute must be set before the application
// object exists: here, while the program's statics are made.
const bool kContextsShared = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QSize devicePixels(const QWidget& widget) {
    return (QSizeF(widget.size()) * widget.devicePixelRatioF()).toSize();
}

// What the view asks of its inner surface.
class Surface {
public:
    virtual ~Surface() = default;
    virtual void redraw() = 0;
    virtual QImage picture() = 0;
};

// Paints the output's software frames, which the output renders at this widget's size.
class SoftwareSurface : public QWidget, public Surface {
public:
    SoftwareSurface(VideoView& view, std::shared_ptr<VideoOutput> output)
        : QWidget(&view), m_view(view), m_output(std::move(output)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(m_output.get(), &VideoOutput::frameReady, this, [this] { update(); });
    }
    void redraw() override { update(); }
    QImage picture() override { return grab().toImage(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QImage& frame = m_output->frame();
        if (!m_view.pictureReady() || frame.isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        painter.drawImage(QRectF(rect()), frame);
    }
    void resizeEvent(QResizeEvent*) override { m_output->setTargetSize(devicePixels(*this)); }

private:
    VideoView& m_view;
    std::shared_ptr<VideoOutput> m_output;
};

// Gives the output its GL context and lets libmpv draw each frame into the widget's framebuffer
// object, which Qt composes with the widgets above it: the picture is part of the widget tree, so
// the control layer, panels and toasts over it are drawn over it and get the mouse first. No
// native window is made for it. A due frame is asked for as any repaint is, and drawn at the
// window's next update.
//
// Once a file has ended, libmpv lets its video output go and has no frame left to draw: a render
// then gives black, and the framebuffer is made anew whenever the widget is resized (the
// full-screen page shows this view at the window's size). So when the video goes, the last
// picture is read back from the framebuffer, which still holds it, and drawn in place of the
// engine's until the next video has a picture.
class OpenGlSurface : public QOpenGLWidget, public Surface {
public:
    OpenGlSurface(VideoView& view, std::shared_ptr<VideoOutput> output)
        : QOpenGLWidget(&view), m_view(view), m_output(std::move(output)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_output.get(), &VideoOutput::frameReady, this, [this] { update(); });
        connect(this, &QOpenGLWidget::frameSwapped, this, [this] { m_output->reportSwap(); });
        connect(m_output.get(), &VideoOutput::hasPictureChanged, this,
                [this](bool has) { keepLastPicture(has); });
    }
    ~OpenGlSurface() override { release(); }
    void redraw() override { update(); }
    QImage picture() override { return grabFramebuffer(); }

protected:
    void initializeGL() override {
        connect(
            context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { release(); },
            Qt::DirectConnection);
        try {
            m_output->attachOpenGl([this] { makeCurrent(); }, [this] { doneCurrent(); });
        } catch (...) {
            base::DebugLine() << "VideoView:" << base::describeCurrentException();
        }
    }
    void paintGL() override {
        // A stop or another file (the player's size gone) ends what the ended video left.
        if (!m_view.pictureReady()) m_lastPicture = QImage();
        if (!m_output->hasPicture() && m_view.pictureReady() && !m_lastPicture.isNull()) {
            drawLastPicture();
            return;
        }
        // libmpv is given every due frame, shown or not: it holds a new file's start until its
        // first frame has been rendered, and the player reports the picture size only after it.
        m_output->renderOpenGl(int(defaultFramebufferObject()), devicePixels(*this), true);
        m_holdsFrame = m_output->hasPicture() && m_view.pictureReady();
        if (m_view.pictureReady()) return;
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    // A new framebuffer holds no frame.
    void resizeGL(int, int) override { m_holdsFrame = false; }

private:
    // The video went: its last frame is read from the framebuffer before anything draws over it.
    // A new picture drops it.
    void keepLastPicture(bool hasPicture) {
        if (hasPicture) {
            m_lastPicture = QImage();
            return;
        }
        if (!m_holdsFrame || !m_view.pictureReady() || !context()) return;
        makeCurrent();
        m_lastPicture = readPicture();
        doneCurrent();
        update();
    }
    // The picture's part of this widget's framebuffer, top row first (its context current).
    QImage readPicture() {
        const QSize size = devicePixels(*this);
        const QRect picture = QRectF(m_view.pictureRect().topLeft() * devicePixelRatioF(),
                                     m_view.pictureRect().size() * devicePixelRatioF())
                                  .toAlignedRect()
                                  .intersected(QRect(QPoint(0, 0), size));
        if (picture.isEmpty()) return {};
        QImage pixels(size, QImage::Format_RGBA8888);
        context()->functions()->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA,
                                             GL_UNSIGNED_BYTE, pixels.bits());
        // GL rows run from the bottom up.
        return pixels.mirrored().copy(picture);
    }
    void drawLastPicture() {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(m_view.pictureRect(), m_lastPicture);
    }

    // Frees the render context in this widget's context, before the context or widget goes.
    void release() {
        if (!context()) return;
        makeCurrent();
        m_output->detachOpenGl();
        doneCurrent();
    }

    VideoView& m_view;
    std::shared_ptr<VideoOutput> m_output;
    bool m_holdsFrame = false;  // the framebuffer holds the engine's last rendered frame
    QImage m_lastPicture;       // the ended video's last picture, once its output went
};

Surface* surfaceOf(QWidget* widget) {
    return dynamic_cast<Surface*>(widget);
}

}  // namespace

VideoView::VideoView(std::shared_ptr<VideoOutput> output, PlatformPlayer& player, QWidget* parent)
    : QWidget(parent), m_output(std::move(output)) {
    Q_ASSERT(m_output);  // the output of a live engine handle
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_output->path() == VideoOutputPath::OpenGl) {
        m_surface = new OpenGlSurface(*this, m_output);
    } else {
        m_surface = new SoftwareSurface(*this, m_output);
    }
    layout->addWidget(m_surface);
    base::DebugLine() << "VideoView:"
                      << (m_output->path() == VideoOutputPath::OpenGl ? "OpenGL" : "software")
                      << "surface";
    m_output->setFit(m_fit);
    onVideoSize(player.state().width, player.state().height);
    m_widthSubscription = player.streams().width.listen(
        [this](const std::optional<std::int64_t>& w) { onVideoSize(w, m_height); });
    m_heightSubscription = player.streams().height.listen(
        [this](const std::optional<std::int64_t>& h) { onVideoSize(m_width, h); });
    connect(m_output.get(), &VideoOutput::videoSizeChanged, this,
            [this] { surfaceOf(m_surface)->redraw(); });
    connect(m_output.get(), &VideoOutput::hasPictureChanged, this,
            [this] { updatePictureReady(); });
}

VideoView::~VideoView() {
    // The surface goes first: a GL surface frees the render context in its own context.
    delete m_surface;
}

void VideoView::setFit(VideoFit fit) {
    if (fit == m_fit) return;
    m_fit = fit;
    m_output->setFit(fit);
    surfaceOf(m_surface)->redraw();
}

QRectF VideoView::pictureRect() const {
    if (!m_pictureReady) return {};
    return fittedPictureRect(m_fit, QSizeF(m_output->videoSize()), QSizeF(size()));
}

QImage VideoView::grabPicture() {
    return surfaceOf(m_surface)->picture();
}

void VideoView::onVideoSize(std::optional<std::int64_t> width, std::optional<std::int64_t> height) {
    m_width = width;
    m_height = height;
    m_playerSized = width.value_or(0) >= 1 && height.value_or(0) > 0;
    updatePictureReady();
}

void VideoView::updatePictureReady() {
    const bool ready = m_playerSized || m_output->hasPicture();
    if (ready == m_pictureReady) return;
    m_pictureReady = ready;
    surfaceOf(m_surface)->redraw();
    emit pictureReadyChanged(ready);
}

}  // namespace quenlo::player::view
