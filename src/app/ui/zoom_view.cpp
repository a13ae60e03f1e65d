/*
 * Keeps the scale and offset of a child widget, changes them from finger gestures and animation
 * frames, and sets the child's geometry to match. Recognizer signals go to ZoomMath, which fixes
 * the kind of a gesture at its first update and then routes later ones to the drag handlers,
 * zoomStep or panStep. On release, gestureEnd requests animations through callbacks that the
 * ZoomView constructor installs. Their frames come back through scaleAnimationFrame and setOffset,
 * and relayout then moves the child.
 */
#include "app/ui/zoom_view.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quenlo::app {

namespace {
// v limited to [-limit, limit]; 0 when the limit is not positive.
double limitTo(double v, double limit) {
    // std::clamp needs its lower bound not above the upper one, which a negative limit would
    // break. Limits are negative when the scaled view is smaller than the window.
    return limit > 0 ? std::clamp(v, -limit, limit) : 0.0;
}
}  // namespace

void ZoomMath::gestureStart() {
    if (stopAnimations) stopAnimations();
    m_kind = ScaleState::None;
    m_scaled = m_panned = false;
    m_last.reset();
}

// The kind holds until gestureEnd, so a second finger landing during a drag does not turn it into
// a zoom.
void ZoomMath::gestureUpdate(const toolkit::ScaleUpdate& d) {
    switch (m_kind) {
        case ScaleState::None:
            // This update only decides the kind.
            if (hasDragHandlers() && d.pointerCount == 1 && m_scale == 1.0) {
                // Equal movement on both axes counts as vertical: (4, -3) is horizontal, (3, -3)
                // is vertical.
                const bool horizontal = std::abs(d.focalDelta.x()) > std::abs(d.focalDelta.y());
                m_kind = horizontal ? ScaleState::HorizontalDrag : ScaleState::VerticalDrag;
                if (!horizontal && m_handlers.onVerticalDragStart) m_handlers.onVerticalDragStart();
            } else {
                m_kind = ScaleState::Scale;
            }
            return;
        case ScaleState::HorizontalDrag:
            // Called without a test because this kind is chosen only when hasDragHandlers() found
            // both horizontal handlers; gestureEnd relies on the same rule.
            m_handlers.onHorizontalDragUpdate(d.focalDelta, d.focalPoint);
            return;
        case ScaleState::VerticalDrag:
            if (m_handlers.onVerticalDragUpdate)
                m_handlers.onVerticalDragUpdate(d.focalDelta, d.focalPoint);
            return;
        case ScaleState::Scale:
            // A maximum of 1.0 turns off pinching and panning, but not scale animations, which
            // call zoomStep directly.
            if (m_settings.maximumScale == 1.0) return;
            if (d.scale != 1.0)
                zoomStep(d);
            else
                panStep(d);
            return;
    }
}

void ZoomMath::zoomStep(const toolkit::ScaleUpdate& d) {
    if (m_panned) return;  // a gesture that has begun moving never zooms
    m_scaled = true;
    // Steps work on differences between updates, so the first one only sets the baseline.
    if (!m_last || !laidOut()) {
        m_last = d;
        return;
    }
    // Successive scales of 1.2 and 1.3 give a delta of 0.1. Pinching in on an enlarged child is
    // then sped up by its scale: at 3, a delta of -0.1 becomes -0.3.
    double delta = d.scale - m_last->scale;
    if (d.scale < 1 && m_scale > 1) delta *= m_scale;
    // Shrinking below natural size meets resistance: at 0.8 the factor is 0.3, so -0.1 becomes
    // -0.03, and at 0.5 it is 0.
    if (m_scale < 1 && delta < 0)
        delta *= m_scale - 0.5;
    else if (m_scale > m_settings.maximumScale && delta > 0)
        delta *= 2 - (m_scale - m_settings.maximumScale);
    m_scale = std::max(0.0, m_scale + delta);
    const double s = m_scale, w = m_view.width(), h = m_view.height();
    const QPointF f = d.localFocalPoint, o = m_offset;
    // Keeps the child point under the fingers in place. The inner quotient is that point in
    // unscaled child coordinates. With w 400, new scale 2, offset 0 and focal x 100 it is (100 +
    // 200) / 2 = 150, so a delta of 0.1 shifts the offset by (200 - 150) * 0.1 = 5.
    m_offset += QPointF((w / 2 - (f.x() + w * (s - 1) / 2 - o.x()) / s) * delta,
                        (h / 2 - (f.y() + h * (s - 1) / 2 - o.y()) / s) * delta);
    m_last = d;
}

void ZoomMath::panStep(const toolkit::ScaleUpdate& d) {
    // The counterpart of the test in zoomStep: a gesture that has begun zooming never pans.
    if (m_scaled) return;
    m_panned = true;
    if (!m_last || !laidOut()) {
        m_last = d;
        return;
    }
    double mx = (d.localFocalPoint.x() - m_last->localFocalPoint.x()) * m_scale;
    double my = (d.localFocalPoint.y() - m_last->localFocalPoint.y()) * m_scale;
    // Past a limit the movement is damped by (100 - overshoot) / 100.
    const auto damp = [](double m, double o, double limit) {
        // An axis on which the scaled child does not exceed the window does not move at all.
        if (limit <= 0) return 0.0;
        // With limit 100 and offset 130, a movement of 10 becomes 10 * 70 / 100 = 7.
        if (o > limit) return m * (100 - (o - limit)) / 100;
        if (o < -limit) return m * (100 - (-limit - o)) / 100;
        return m;
    };
    mx = damp(mx, m_offset.x(), (m_view.width() * m_scale - m_screen.width()) / 2);
    my = damp(my, m_offset.y(), (m_view.height() * m_scale - m_screen.height()) / 2);
    m_offset += QPointF(mx, my);
    m_last = d;
}

// Brings scale and offset back into range after a release. The end of a scale animation also comes
// here, with zero velocity, through scaleAnimationDone.
void ZoomMath::gestureEnd(QPointF velocity) {
    if (m_kind == ScaleState::HorizontalDrag) m_handlers.onHorizontalDragEnd();
    m_kind = ScaleState::None;
    if (laidOut()) {
        if (m_scale < 1) {
            if (animateScale) animateScale(1.0);
        } else if (m_scale > m_settings.maximumScale) {
            if (animateScale) animateScale(m_settings.maximumScale);
        }
        if (m_scale <= 1) {
            if (animateOffset) animateOffset({0, 0});
        } else if (m_panned) {
            // An oversized child is about to shrink to the maximum, so the limits are those of the
            // scale it will settle at.
            const double s = std::min(m_scale, m_settings.maximumScale);
            const double x = (m_view.width() * s - m_screen.width()) / 2;
            const double y = (m_view.height() * s - m_screen.height()) / 2;
            const QPointF rest(limitTo(m_offset.x(), x), limitTo(m_offset.y(), y));
            // Outside the limits the child returns to the edge and the velocity is ignored.
            if (rest != m_offset) {
                if (animateOffset) animateOffset(rest);
            } else {
                // Thrown on by 0.2 s of the release velocity, never beyond the limits.
                const QPointF thrown = m_offset + velocity * 0.2;
                // With offset 150, velocity 500 and limit 200, the throw reaches 250 and is cut to
                // 200.
                if (animateOffset) animateOffset({limitTo(thrown.x(), x), limitTo(thrown.y(), y)});
            }
        }
    }
    // Animation frames pass through zoomStep too: a set m_panned would make it ignore them, and an
    // old m_last would be compared with a scale of another meaning.
    m_scaled = m_panned = false;
    m_last.reset();
}

void ZoomMath::toggleZoom() {
    if (m_settings.doubleTapScale == 1.0) return;
    // Any scale other than exactly 1.0 goes back to 1.0, so a child at 3 shrinks rather than
    // growing further.
    const double target = m_scale == 1.0 ? m_settings.doubleTapScale : 1.0;
    if (animateScale) animateScale(target);
    if (target == 1.0 && animateOffset) animateOffset({0, 0});
}

// Feeds the animated scale to zoomStep as an update centred on the last pointer press, or on the
// view's middle if there was none.
void ZoomMath::scaleAnimationFrame(double v) {
    toolkit::ScaleUpdate d;
    d.scale = v;
    const QPointF at = m_lastPointerDown.value_or(QPointF(m_view.width() / 2, m_view.height() / 2));
    d.focalPoint = d.localFocalPoint = at;
    d.pointerCount = 0;
    zoomStep(d);
}

QRectF ZoomMath::childRect() const {
    const double w = m_view.width(), h = m_view.height();
    // A 400 wide view at scale 2 with offset 10 gives x = 200 - 400 + 10 = -190 and width 800.
    return {w / 2 - w * m_scale / 2 + m_offset.x(), h / 2 - h * m_scale / 2 + m_offset.y(),
            w * m_scale, h * m_scale};
}

ZoomView::ZoomView(QWidget* child, ZoomMath::Settings settings, ZoomHandlers handlers,
                   toolkit::FrameScheduler& frames, QWidget* parent)
    : QWidget(parent),
      m_child(child),
      m_math(settings, std::move(handlers)),
      m_gestures(new toolkit::GestureRecognizer(this, frames)),
      m_scaleAnimation(frames, kScaleAnimationMs, QEasingCurve::Linear, this),
      m_offsetAnimation(frames, this) {
    child->setParent(this);
    child->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_gestures->setDoubleTapEnabled(settings.doubleTapScale != 1.0);
    m_gestures->setHoldEnabled(bool(m_math.handlers().onHoldStart));

    m_math.stopAnimations = [this] {
        m_scaleAnimation.stop();
        m_offsetAnimation.stop();
    };
    m_math.animateScale = [this](double target) {
        m_scaleAnimation.stop();
        // Starts from the current scale, so a replaced animation continues from where it stood.
        m_scaleFrom = m_math.scale();
        m_scaleTo = target;
        m_scaleAnimation.start();
    };
    m_math.animateOffset = [this](QPointF target) {
        m_offsetAnimation.stop();
        m_offsetFrom = m_math.offset();
        m_offsetTo = target;
        // The spring drives a progress value from 0 to 1, which the progressed handler maps onto
        // the way from m_offsetFrom to m_offsetTo.
        m_offsetAnimation.start(0, 1, 1);
    };
    connect(&m_scaleAnimation, &toolkit::TimedAnimation::progressed, this, [this](double t) {
        m_math.scaleAnimationFrame(m_scaleFrom + (m_scaleTo - m_scaleFrom) * t);
        relayout();
    });
    connect(&m_scaleAnimation, &toolkit::TimedAnimation::finished, this, [this] {
        m_math.scaleAnimationDone();
        relayout();
    });
    connect(&m_offsetAnimation, &toolkit::SpringAnimation::progressed, this, [this](double t) {
        m_math.setOffset(m_offsetFrom + (m_offsetTo - m_offsetFrom) * t);
        relayout();
    });

    using toolkit::GestureRecognizer;
    connect(m_gestures, &GestureRecognizer::pointerWentDown, this,
            [this](QPointF p) { m_math.pointerDown(p); });
    connect(m_gestures, &GestureRecognizer::scaleStarted, this, [this] { m_math.gestureStart(); });
    connect(m_gestures, &GestureRecognizer::scaleUpdated, this,
            [this](const toolkit::ScaleUpdate& u) {
                m_math.gestureUpdate(u);
                relayout();
            });
    connect(m_gestures, &GestureRecognizer::scaleEnded, this, [this](QPointF v) {
        m_math.gestureEnd(v);
        relayout();
    });
    connect(m_gestures, &GestureRecognizer::doubleTapped, this, [this] { m_math.toggleZoom(); });
    // The parameter has been moved into m_math, so the handlers are read back from there. Each is
    // connected only when set, which lets the lambdas call it untested.
    const ZoomHandlers& h = m_math.handlers();
    if (h.onTap)
        connect(m_gestures, &GestureRecognizer::tapped, this,
                [this] { m_math.handlers().onTap(); });
    if (h.onHoldStart)
        connect(m_gestures, &GestureRecognizer::holdStarted, this,
                [this](QPointF p) { m_math.handlers().onHoldStart(p); });
    if (h.onHoldMove)
        connect(m_gestures, &GestureRecognizer::holdMoved, this,
                [this](QPointF p) { m_math.handlers().onHoldMove(p); });
    if (h.onHoldEnd)
        connect(m_gestures, &GestureRecognizer::holdEnded, this,
                [this] { m_math.handlers().onHoldEnd(); });
}

void ZoomView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_math.setViewSize(event->size());
    // The window's size, not the view's, bounds panning. Scale and offset survive a resize
    // unchanged.
    m_math.setScreenSize(window() != nullptr ? QSizeF(window()->size()) : QSizeF(event->size()));
    relayout();
}

void ZoomView::relayout() {
    // m_child is a QPointer and turns null if the child is deleted elsewhere. toAlignedRect rounds
    // outwards, so the whole pixels cover the fractional rectangle.
    if (m_child) m_child->setGeometry(m_math.childRect().toAlignedRect());
}

}  // namespace quenlo::app
