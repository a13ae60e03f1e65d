#include "platform/screen_wake_lock.h"

#include "base/app_log.h"

namespace quenlo::platform {

void ScreenWakeLock::acquire() {
    ++m_count;
    apply();
}

void ScreenWakeLock::release() {
    if (m_count > 0) --m_count;
    apply();
}

void ScreenWakeLock::apply() {
    m_enabled = m_count >= 1;
    base::logDebug(QStringLiteral("murvo_player: wakelock: _count = %1").arg(m_count));
}

void WakeLockHold::set(bool held) {
    if (held == m_held || m_lock == nullptr) return;
    m_held = held;
    if (held)
        m_lock->acquire();
    else
        m_lock->release();
}

}  // namespace quenlo::platform
