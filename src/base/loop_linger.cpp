#include "base/loop_linger.h"

namespace quenlo::base {

LoopLinger::LoopLinger(std::chrono::microseconds span) : m_span(span) {
    m_timer.setInterval(0);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (Clock::now() >= m_until) m_timer.stop();
    });
}

void LoopLinger::extend() {
    m_until = Clock::now() + m_span;
    if (!m_timer.isActive()) m_timer.start();
}

}  // namespace quenlo::base
