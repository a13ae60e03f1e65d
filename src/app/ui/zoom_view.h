#pragma once

#include "app/app_enums.h"
#include "toolkit/animation.h"
#include "toolkit/gesture_recognizer.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenlo::app {

// The owner's handlers of a zoom view. Drags are classified only when both horizontal ones are
// given.
struct ZoomHandlers {
    std::function<void()> onTap{};
    std::function<void(QPointF)> onHoldStart{};
    std::function<void(QPointF)> onHoldMove{};
    std::function<void()> onHoldEnd{};
    std::function<void(QPointF delta, QPointF focal)> onHorizontalDragUpdate{};
    std::function<void()> onHorizontalDragEnd{};
    std::function<void()> onVerticalDragStart{};
    std::function<void(QPointF delta, QPointF focal)> onVerticalDragUpdate{};
};

// The pinch-zoom arithmetic of a zoom view: scale and offset, the gesture kind, and the zoom,
// pan and settle steps. It asks its owner to animate through the two callbacks and is told each
// animated value back. Pure state on the UI thread; the widget below drives it.
class ZoomMath {
public:
    struct Settings {
        double maximumScale = 5.0;
        double doubleTapScale = 2.0;
    };
    ZoomMath(Settings settings, ZoomHandlers handlers)
        : m_settings(settings), m_handlers(std::move(handlers)) {}

    // Sizes: the view's own (W x H; empty until laid out) and the app view's (SW x SH).
    void setViewSize(QSizeF size) { m_view = size; }
    void setScreenSize(QSizeF size) { m_screen = size; }
    // Asked to run the animations; a new request replaces the running one of its kind.
    std::function<void(double target)> animateScale{};
    std::function<void(QPointF target)> animateOffset{};
    std::function<void()> stopAnimations{};

    void pointerDown(QPointF position) { m_lastPointerDown = position; }
    void gestureStart();
    void gestureUpdate(const toolkit::ScaleUpdate& d);
    void gestureEnd(QPointF velocity);
    void toggleZoom();
    // One frame of a scale animation at value v; `first` for its first frame.
    void scaleAnimationFrame(double v);
    void scaleAnimationDone() { gestureEnd({}); }
    void setOffset(QPointF offset) { m_offset = offset; }

    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    ScaleState kind() const { return m_kind; }
    bool scaled() const { return m_scaled; }
    bool panned() const { return m_panned; }
    bool hasDragHandlers() const {
        return m_handlers.onHorizontalDragUpdate && m_handlers.onHorizontalDragEnd;
    }
    const ZoomHandlers& handlers() const { return m_handlers; }
    // Where the child is drawn: scaled by `scale` about the view's centre, then moved by the
    // offset.
    QRectF childRect() const;

private:
    void zoomStep(const toolkit::ScaleUpdate& d);
    void panStep(const toolkit::ScaleUpdate& d);
    bool laidOut() const { return m_view.width() > 0 && m_view.height() > 0; }

    Settings m_settings;
    ZoomHandlers m_handlers;
    QSizeF m_view, m_screen;
    double m_scale = 1.0;
    QPointF m_offset;
    ScaleState m_kind = ScaleState::None;
    bool m_scaled = false, m_panned = false;
    std::optional<toolkit::ScaleUpdate> m_last;
    std::optional<QPointF> m_lastPointerDown;
};

// Wraps one child that the user can enlarge with two fingers, move when enlarged and zoom with
// a double tap; at natural size one-finger drags go to the owner's drag handlers. Scale
// animations take 200 ms; offsets settle by a spring. The child is laid out at its scaled place,
// so hits land where it is drawn. UI thread; owns the child.
class ZoomView : public QWidget {
    Q_OBJECT
public:
    ZoomView(QWidget* child, ZoomMath::Settings settings, ZoomHandlers handlers,
             toolkit::FrameScheduler& frames, QWidget* parent = nullptr);

    ZoomMath& math() { return m_math; }
    QWidget* child() const { return m_child; }
    toolkit::GestureRecognizer* gestures() const { return m_gestures; }
    static constexpr qint64 kScaleAnimationMs = 200;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QPointer<QWidget> m_child;
    ZoomMath m_math;
    toolkit::GestureRecognizer* m_gestures;
    toolkit::TimedAnimation m_scaleAnimation;
    toolkit::SpringAnimation m_offsetAnimation;
    double m_scaleFrom = 1, m_scaleTo = 1;
    QPointF m_offsetFrom, m_offsetTo;
};

}  // namespace quenlo::app
