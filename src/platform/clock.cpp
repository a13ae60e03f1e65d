/*
 * Answers the real clock's time queries from Qt's elapsed timer and system time.
 */
#include "platform/clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace quenlo::platform {

qint64 SystemClock::monotonicMs() const {
    // Started by the first call, which therefore returns about 0.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

qint64 SystemClock::epochMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

Clock& systemClock() {
    static SystemClock* clock = new SystemClock;
    return *clock;
}

}  // namespace quenlo::platform
