/*
 * Drives values over time from a frame scheduler and supplies the curves they follow. A start
 * calls begin(), which stamps the time and registers for frames; onFrame() then emits what the
 * subclass's valueAt() gives for the elapsed time, until that method reports the end. The spring
 * solves its motion once at the start and evaluates the formula on each frame, so dropped frames
 * do not change its path.
 */
#include "toolkit/animation.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace quenlo::toolkit {

FrameAnimation::FrameAnimation(FrameScheduler& frames, QObject* parent)
    : QObject(parent), m_frames(frames) {}

FrameAnimation::~FrameAnimation() {
    m_frames.remove(this);
}

void FrameAnimation::begin(double initial) {
    ++m_run;
    m_value = initial;
    m_startedAt = m_frames.now();
    m_running = true;
    m_frames.add(this);
}

void FrameAnimation::stop() {
    m_running = false;
    m_frames.remove(this);
}

void FrameAnimation::onFrame(qint64 nowMs) {
    if (!m_running) return;
    bool done = false;
    // Handlers run inside the emit below, so the run number is kept to tell this run from one they
    // start.
    const int run = m_run;
    m_value = valueAt(nowMs - m_startedAt, done);
    emit progressed(m_value);
    // A handler of progressed may have stopped or restarted the animation.
    if (done && m_running && run == m_run) {
        // Stopping first lets a finished handler see isRunning() as false and start the animation
        // again.
        stop();
        emit finished();
    }
}

TimedAnimation::TimedAnimation(FrameScheduler& frames, qint64 durationMs, QEasingCurve curve,
                               QObject* parent)
    : FrameAnimation(frames, parent), m_duration(durationMs), m_curve(curve) {}

double TimedAnimation::valueAt(qint64 elapsedMs, bool& done) const {
    // A duration of zero or less ends on the first frame and avoids dividing by zero; otherwise 50
    // ms of 200 gives 0.25.
    const double t = m_duration <= 0 ? 1.0 : std::clamp(double(elapsedMs) / m_duration, 0.0, 1.0);
    done = t >= 1.0;
    return m_curve.valueForProgress(t);
}

SpringSimulation::SpringSimulation(Description s, double start, double end, double velocity)
    : m_end(end) {
    const double x0 = start - end;
    // The sign picks the solution: the default spring gives 22 * 22 - 4 * 1 * 100 = 84, so it is
    // overdamped and has two decaying exponentials.
    const double disc = s.damping * s.damping - 4 * s.mass * s.stiffness;
    if (disc == 0) {
        m_kind = Kind::Critical;
        m_r1 = -s.damping / (2 * s.mass);
        m_c1 = x0;
        m_c2 = velocity - m_r1 * x0;
    } else if (disc > 0) {
        m_kind = Kind::Over;
        m_r1 = (-s.damping - std::sqrt(disc)) / (2 * s.mass);
        m_r2 = (-s.damping + std::sqrt(disc)) / (2 * s.mass);
        // Solves c1 + c2 = x0 and r1 * c1 + r2 * c2 = velocity, so position and speed match the
        // start at t = 0.
        m_c2 = (velocity - m_r1 * x0) / (m_r2 - m_r1);
        m_c1 = x0 - m_c2;
    } else {
        m_kind = Kind::Under;
        m_w = std::sqrt(-disc) / (2 * s.mass);
        m_r1 = -s.damping / (2 * s.mass);
        m_c1 = x0;
        m_c2 = (velocity - m_r1 * x0) / m_w;
    }
}

double SpringSimulation::x(double t) const {
    switch (m_kind) {
        case Kind::Critical:
            return m_end + (m_c1 + m_c2 * t) * std::exp(m_r1 * t);
        case Kind::Over:
            return m_end + m_c1 * std::exp(m_r1 * t) + m_c2 * std::exp(m_r2 * t);
        case Kind::Under:
            return m_end +
                   std::exp(m_r1 * t) * (m_c1 * std::cos(m_w * t) + m_c2 * std::sin(m_w * t));
    }
    return m_end;
}

double SpringSimulation::dx(double t) const {
    switch (m_kind) {
        case Kind::Critical:
            return (m_r1 * (m_c1 + m_c2 * t) + m_c2) * std::exp(m_r1 * t);
        case Kind::Over:
            return m_c1 * m_r1 * std::exp(m_r1 * t) + m_c2 * m_r2 * std::exp(m_r2 * t);
        case Kind::Under: {
            const double e = std::exp(m_r1 * t);
            const double c = std::cos(m_w * t), s = std::sin(m_w * t);
            return e * (m_r1 * (m_c1 * c + m_c2 * s) + m_w * (m_c2 * c - m_c1 * s));
        }
    }
    return 0;
}

// Both tests are needed: a spring can pass its end at speed, or stand still for an instant at the
// far point of a swing.
bool SpringSimulation::isDone(double t) const {
    return std::abs(x(t) - m_end) < 1e-3 && std::abs(dx(t)) < 1e-3;
}

SpringAnimation::SpringAnimation(FrameScheduler& frames, QObject* parent)
    : FrameAnimation(frames, parent) {}

void SpringAnimation::start(double from, double to, double velocity,
                            SpringSimulation::Description spring) {
    m_simulation = SpringSimulation(spring, from, to, velocity);
    begin(from);
}

double SpringAnimation::valueAt(qint64 elapsedMs, bool& done) const {
    const double t = elapsedMs / 1000.0;
    done = m_simulation.isDone(t);
    // Giving the exact end drops the small remainder the formula leaves.
    return done ? m_simulation.end() : m_simulation.x(t);
}

QVariantAnimation* makeListScrollAnimation(QObject* parent) {
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(200);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts at (0, 0) by itself; the segment gives two control points and the end
    // point.
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    animation->setEasingCurve(curve);
    return animation;
}

}  // namespace quenlo::toolkit
