#pragma once

#include "toolkit/frame_scheduler.h"

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace quenlo::toolkit {

// An animation that runs frame by frame from a FrameScheduler: progressed(value) on each frame it
// runs, finished() once after the frame that reached its end. stop() halts it where it is without
// finishing. UI thread.
class FrameAnimation : public QObject, private FrameClient {
    Q_OBJECT
public:
    ~FrameAnimation() override;
    void stop();
    bool isRunning() const { return m_running; }
    // The value of the last frame.
    double value() const { return m_value; }

signals:
    void progressed(double value);
    void finished();

protected:
    FrameAnimation(FrameScheduler& frames, QObject* parent);
    // Starts frames from now with `initial` as the value until the first one.
    void begin(double initial);
    // The value `elapsedMs` after the start; sets `done` on the last one.
    virtual double valueAt(qint64 elapsedMs, bool& done) const = 0;

private:
    void onFrame(qint64 nowMs) override;

    FrameScheduler& m_frames;
    qint64 m_startedAt = 0;
    double m_value = 0;
    bool m_running = false;
    int m_run = 0;  // counts starts, so a restart from a progressed handler is not finished
};

// A value t that runs from 0 to 1 over a duration with an easing curve.
class TimedAnimation : public FrameAnimation {
    Q_OBJECT
public:
    TimedAnimation(FrameScheduler& frames, qint64 durationMs,
                   QEasingCurve curve = QEasingCurve::Linear, QObject* parent = nullptr);
    // Rewinds to 0 and runs forward.
    void start() { begin(0); }
    qint64 durationMs() const { return m_duration; }

protected:
    double valueAt(qint64 elapsedMs, bool& done) const override;

private:
    qint64 m_duration;
    QEasingCurve m_curve;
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

// Runs a spring from a value to a target, frame by frame: flings and offsets that settle.
class SpringAnimation : public FrameAnimation {
    Q_OBJECT
public:
    explicit SpringAnimation(FrameScheduler& frames, QObject* parent = nullptr);
    void start(double from, double to, double velocity, SpringSimulation::Description spring = {});

protected:
    double valueAt(qint64 elapsedMs, bool& done) const override;

private:
    SpringSimulation m_simulation{{}, 0, 0, 0};
};

// The animation that scrolls a chapter or music list to its centred row: 200 ms along the cubic
// curve (0.25, 0.1, 0.25, 1.0). The caller sets its start and end values and connects its value
// to the scroll bar.
QVariantAnimation* makeListScrollAnimation(QObject* parent);

}  // namespace quenlo::toolkit
