#include "toolkit/frame_timer.h"

namespace quenlo::toolkit {

FrameTimer::FrameTimer(FrameScheduler& frames, QObject* parent)
    : QObject(parent), m_frames(frames) {}

FrameTimer::~FrameTimer() {
    if (m_registered) m_frames.remove(this);
}

void FrameTimer::start(qint64 ms, std::function<void()> fire, bool periodic) {
    m_fire = std::move(fire);
    m_interval = ms;
    m_periodic = periodic;
    m_dueAt = m_frames.now() + ms;
    if (!m_registered) {
        m_registered = true;
        m_frames.add(this);
    }
}

void FrameTimer::stop() {
    m_dueAt.reset();
    if (m_registered) {
        m_registered = false;
        m_frames.remove(this);
    }
}

void FrameTimer::onFrame(qint64 nowMs) {
    if (!m_dueAt || nowMs < *m_dueAt) return;
    if (m_periodic) {
        // A late frame fires once; the next tick keeps the period unless it is already past.
        m_dueAt = *m_dueAt + m_interval;
        if (*m_dueAt <= nowMs) m_dueAt = nowMs + m_interval;
    } else {
        stop();
    }
    // The callback may restart this timer with a new callback: run a copy.
    auto fire = m_fire;
    if (fire) fire();
}

}  // namespace quenlo::toolkit
