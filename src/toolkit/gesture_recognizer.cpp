/*
 * Turns the mouse and touch events of one widget into taps, double taps, holds and scale gestures.
 * The event filter reduces both kinds of input to pointerDown, pointerMove and pointerUp, which
 * keep the map of pressed pointers. The first press resets the gesture's state, movement turns it
 * into a scale, and lifting the last pointer settles the outcome in endGesture. Deadlines that
 * pass without input, a hold coming due or a single tap outliving the double-tap window, are found
 * in onFrame, which leaves the scheduler once none is pending.
 */
#include "toolkit/gesture_recognizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTouchEvent>

#include <cmath>

namespace quenlo::toolkit {

namespace {
constexpr int kMousePointer = -1;
double length(QPointF p) {
    return std::hypot(p.x(), p.y());
}
}  // namespace

GestureRecognizer::GestureRecognizer(QWidget* widget, FrameScheduler& frames)
    : QObject(widget), m_widget(widget), m_frames(frames) {
    widget->setAttribute(Qt::WA_AcceptTouchEvents);
    widget->installEventFilter(this);
}

GestureRecognizer::~GestureRecognizer() {
    // The scheduler holds a plain pointer to this object; remove nulls its entry, and does nothing
    // when there is none.
    m_frames.remove(this);
}

bool GestureRecognizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Mouse events that Qt synthesizes from touches are left out, since the touch branch
            // already reports that finger; taking both would count one finger as two pointers.
            if (e->button() != Qt::LeftButton || e->source() != Qt::MouseEventNotSynthesized)
                return false;
            pointerDown(kMousePointer, e->position(), e->globalPosition());
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!m_pointers.count(kMousePointer)) return false;
            pointerMove(kMousePointer, e->position(), e->globalPosition());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_pointers.count(kMousePointer)) return false;
            pointerUp(kMousePointer);
            return true;
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* e = static_cast<QTouchEvent*>(event);
            for (const QEventPoint& p : e->points()) {
                switch (p.state()) {
                    case QEventPoint::Pressed:
                        pointerDown(p.id(), p.position(), p.globalPosition());
                        break;
                    case QEventPoint::Updated:
                        pointerMove(p.id(), p.position(), p.globalPosition());
                        break;
                    case QEventPoint::Released:
                        pointerUp(p.id());
                        break;
                    default:
                        break;
                }
            }
            return true;
        }
        case QEvent::TouchCancel:
            pointerCancel();
            return true;
        default:
            return false;
    }
}

QPointF GestureRecognizer::focal(bool global) const {
    QPointF sum;
    for (const auto& [id, p] : m_pointers) sum += global ? p.global : p.local;
    return m_pointers.empty() ? QPointF() : sum / double(m_pointers.size());
}

// Mean distance of the pointers from their centre: two fingers 100 pixels apart give 50, and a
// single pointer gives 0.
double GestureRecognizer::spread() const {
    const QPointF centre = focal(true);
    double sum = 0;
    for (const auto& [id, p] : m_pointers) sum += length(p.global - centre);
    return m_pointers.empty() ? 0 : sum / double(m_pointers.size());
}

void GestureRecognizer::pointerDown(int id, QPointF local, QPointF global) {
    const bool first = m_pointers.empty();
    m_pointers[id] = {local, global};
    emit pointerWentDown(local);
    if (first) {
        m_moved = m_scaling = m_holding = false;
        m_downLocal = local;
        m_downAt = m_frames.now();
        m_track.clear();
        // A second press inside the double-tap window is the double tap.
        if (m_tapPending && m_downAt - m_tapUpAt <= kDoubleTapMs &&
            length(local - m_tapAt) < 2 * QApplication::startDragDistance()) {
            m_tapPending = false;
            m_moved = true;  // this press is used up
            emit doubleTapped(local);
            return;
        }
        // The waiting tap was too old or too far away to pair with this press, so it is reported
        // now, before the new gesture goes on.
        if (m_tapPending) {
            m_tapPending = false;
            emit tapped(m_tapAt);
        }
        if (m_holdEnabled) m_frames.add(this);
    }
    // Every change of the pointer set restarts the scale reference.
    m_startSpread = spread();
    // The centre jumps when a pointer joins: with fingers at x 100 and 200 it goes from 100 to
    // 150. Taking it as the new reference keeps those 50 pixels out of the next focalDelta.
    m_lastFocal = focal(true);
}

void GestureRecognizer::pointerMove(int id, QPointF local, QPointF global) {
    auto it = m_pointers.find(id);
    if (it == m_pointers.end()) return;
    it->second = {local, global};
    if (m_holding) {
        emit holdMoved(local);
        return;
    }
    if (!m_scaling) {
        // One pointer within the drag distance may still become a tap or hold; with two or more
        // down, the first move starts the scale.
        if (length(local - m_downLocal) < QApplication::startDragDistance() &&
            m_pointers.size() == 1)
            return;
        m_moved = m_scaling = true;
        emit scaleStarted(focal(false));
    }
    emitUpdate();
}

void GestureRecognizer::emitUpdate() {
    ScaleUpdate u;
    u.focalPoint = focal(true);
    u.localFocalPoint = focal(false);
    u.focalDelta = u.focalPoint - m_lastFocal;
    u.pointerCount = int(m_pointers.size());
    u.scale = m_startSpread > 0 && m_pointers.size() > 1 ? spread() / m_startSpread : 1.0;
    m_lastFocal = u.focalPoint;
    const qint64 now = m_frames.now();
    // Samples older than 100 ms are dropped while more than two remain, so the release velocity
    // reflects the latest movement: 40 pixels over 100 ms give 400 per second.
    m_track.emplace_back(now, u.focalPoint);
    while (m_track.size() > 2 && now - m_track.front().first > 100) m_track.pop_front();
    emit scaleUpdated(u);
}

void GestureRecognizer::pointerUp(int id) {
    if (!m_pointers.erase(id)) return;
    if (!m_pointers.empty()) {
        m_startSpread = spread();
        m_lastFocal = focal(true);
        return;
    }
    endGesture();
}

void GestureRecognizer::pointerCancel() {
    m_pointers.clear();
    m_moved = true;
    endGesture();
}

// Reports at most one outcome. A press with m_moved set but no scale or hold, such as an unmoved
// second press of a double tap, ends silently.
void GestureRecognizer::endGesture() {
    if (m_holding) {
        m_holding = false;
        emit holdEnded();
    } else if (m_scaling) {
        QPointF velocity;
        if (m_track.size() >= 2) {
            const auto& [t0, p0] = m_track.front();
            const auto& [t1, p1] = m_track.back();
            if (t1 > t0) velocity = (p1 - p0) * (1000.0 / double(t1 - t0));
        }
        emit scaleEnded(velocity);
    } else if (!m_moved) {
        if (m_doubleTapEnabled) {
            m_tapPending = true;
            m_tapAt = m_downLocal;
            m_tapUpAt = m_frames.now();
            m_frames.add(this);
        } else {
            emit tapped(m_downLocal);
        }
    }
    m_scaling = false;
}

void GestureRecognizer::onFrame(qint64 nowMs) {
    bool waiting = false;
    if (m_tapPending) {
        // Strictly greater, to match pointerDown: a press exactly 300 ms after the release still
        // counts as a double tap.
        if (nowMs - m_tapUpAt > kDoubleTapMs) {
            m_tapPending = false;
            emit tapped(m_tapAt);
        } else {
            waiting = true;
        }
    }
    if (m_holdEnabled && !m_pointers.empty() && !m_moved && !m_holding) {
        if (nowMs - m_downAt >= kHoldMs) {
            m_holding = m_moved = true;
            emit holdStarted(m_downLocal);
        } else {
            waiting = true;
        }
    }
    if (!waiting) m_frames.remove(this);
}

}  // namespace quenlo::toolkit
