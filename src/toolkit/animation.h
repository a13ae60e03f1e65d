#pragma once

#include "toolkit/frame_scheduler.h"

#include <QEasingCurve>
#include <QObject>

namespace quenlo::toolkit {

// A value t that runs from 0 to 1 (forward) over a duration with an easing curve, frame by frame
// from a FrameScheduler. emits progressed(eased t) on each frame it runs, finished() once after
// the frame that reached 1. stop() halts it where it is without finishing. UI thread.
class TimedAnimation : public QObject, private FrameClient {
    Q_OBJECT
public:
    TimedAnimation(FrameScheduler& frames, qint64 durationMs,
                   QEasingCurve curve = QEasingCurve::Linear, QObject* parent = nullptr);
    ~TimedAnimation() override;

    // Rewinds to 0 and runs forward.
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // The eased value of the last frame (0 before the first).
    double value() const { return m_value; }
    qint64 durationMs() const { return m_duration; }

signals:
    void progressed(double value);
    void finished();

private:
    void onFrame(qint64 nowMs) override;

    FrameScheduler& m_frames;
    qint64 m_duration;
    QEasingCurve m_curve;
    qint64 m_startedAt = 0;
    double m_value = 0;
    bool m_running = false;
};

// A damped spring between a start and an end value with a start velocity (units per second); the
// physics of a fling that settles at its end.
class SpringSimulation {
public:
    struct Description {
        double mass = 1.0;
        double stiffness = 100.0;
        double damping = 22.0;  // a damping ratio of 1.1: settles without overshooting
    };
    SpringSimulation(Description spring, double start, double end, double velocity);
    double x(double seconds) const;
    double dx(double seconds) const;
    // Within 0.001 of the end and moving slower than 0.001 per second.
    bool isDone(double seconds) const;
    double end() const { return m_end; }

private:
    double m_end;
    // x(t) - end = e^(r t)-style solution, with the kind decided by the discriminant.
    double m_r1 = 0, m_r2 = 0, m_c1 = 0, m_c2 = 0, m_w = 0;
    enum class Kind { Critical, Over, Under } m_kind;
};

// Runs a spring from the current value to a target, frame by frame; value(), progressed(value),
// finished() as TimedAnimation. Used for flings and offsets that settle by a spring.
class SpringAnimation : public QObject, private FrameClient {
    Q_OBJECT
public:
    explicit SpringAnimation(FrameScheduler& frames, QObject* parent = nullptr);
    ~SpringAnimation() override;

    void start(double from, double to, double velocity, SpringSimulation::Description spring = {});
    void stop();
    bool isRunning() const { return m_running; }
    double value() const { return m_value; }

signals:
    void progressed(double value);
    void finished();

private:
    void onFrame(qint64 nowMs) override;

    FrameScheduler& m_frames;
    SpringSimulation m_simulation{{}, 0, 0, 0};
    qint64 m_startedAt = 0;
    double m_value = 0;
    bool m_running = false;
};

}  // namespace quenlo::toolkit
