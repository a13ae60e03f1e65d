/*
 * Runs a text line's fades and its hide deadline from frame callbacks, registering with the
 * scheduler only while one of them is pending. show sets the target and deadline, and onFrame
 * moves the opacity.
 */
#include "pages/player/timed_text_line.h"

#include <algorithm>
#include <cmath>

namespace quenlo::pages::player {

TimedTextLine::TimedTextLine(toolkit::FrameScheduler& frames, QObject* parent)
    : QObject(parent), m_frames(frames) {}

TimedTextLine::~TimedTextLine() {
    wantFrames(false);
}

void TimedTextLine::wantFrames(bool on) {
    if (on == m_registered) return;
    m_registered = on;
    if (on)
        m_frames.add(this);
    else
        m_frames.remove(this);
}

void TimedTextLine::show(const QString& shown, int ms) {
    if (!shown.isEmpty()) text.setValue(shown);
    fadeTo(1.0);
    // Drops the deadline of an earlier call, which would otherwise hide a line now shown without a
    // time limit.
    m_hideAt.reset();
    if (ms > 0) m_hideAt = m_frames.now() + ms;
    wantFrames(true);
}

void TimedTextLine::fadeTo(double target) {
    // Starting from the current opacity avoids a jump when a fade is interrupted.
    m_fadeFrom = opacity.value();
    m_fadeTarget = target;
    m_fadeStart = m_frames.now();
    m_fading = true;
}

void TimedTextLine::onFrame(qint64 nowMs) {
    if (m_hideAt && nowMs >= *m_hideAt) {
        m_hideAt.reset();
        fadeTo(0.0);
    }
    if (m_fading) {
        // The time shrinks with the distance: 0.5 to 1 takes 300 ms. Equal ends give a span of 0
        // and finish at once, without a division by zero.
        const double span = std::abs(m_fadeTarget - m_fadeFrom) * double(kFadeMs);
        const double t = span <= 0 ? 1.0 : std::min(1.0, double(nowMs - m_fadeStart) / span);
        opacity.setValue(m_fadeFrom + (m_fadeTarget - m_fadeFrom) * t);
        if (t >= 1.0) {
            m_fading = false;
            if (m_fadeTarget == 0.0) text.setValue(QString());
        }
    }
    if (!m_fading && !m_hideAt) wantFrames(false);
}

QString formatPlayTime(qint64 micros, bool shortForm) {
    const auto part = [](qint64 v, qint64 mod) {
        const qint64 r = mod ? ((v % mod) + mod) % mod : v;
        return QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0'));
    };
    // 3725000000 microseconds give 62 whole minutes, wrapped to 02, and 05 seconds: "01:02:05", or
    // "02:05" in short form.
    const QString minutes = part(micros / 60000000, 60);
    const QString seconds = part(micros / 1000000, 60);
    if (shortForm) return minutes + QLatin1Char(':') + seconds;
    return part(micros / 3600000000LL, 0) + QLatin1Char(':') + minutes + QLatin1Char(':') + seconds;
}

}  // namespace quenlo::pages::player
