/*
 * Pure arithmetic and text formatting for the list, the speed button and the time labels.
 */
#include "pages/audio/data/audio_page_rules.h"

#include <algorithm>

namespace quenlo::pages::audio {

double centredListOffset(int index, int count, double rowHeight, double viewport) {
    if (count <= 0 || viewport <= 0) return 0;
    // Row 10 of 20, each 60 high, in a viewport of 400 gives 430; row 19 would give 970 and is
    // held at 800.
    const double target = rowHeight * index + rowHeight / 2 - viewport / 2;
    const double length = count * rowHeight;
    if (target >= 0 && length >= viewport) return std::min(target, length - viewport);
    return 0;
}

double nextPlaybackRate(double rate) {
    const double next = rate + 0.25;
    // The tolerance keeps rounding from skipping 3.0: 2.75 gives 3.0, and 3.0 gives 0.25.
    return next > 3.0 + 1e-9 ? 0.25 : next;
}

QString playbackRateText(double rate) {
    return QLatin1Char('x') + QString::number(rate, 'f', 2).leftJustified(4, QLatin1Char('0'));
}

QString audioTimeText(std::chrono::microseconds time) {
    // Negative times show as zero.
    const qint64 us = std::max<qint64>(0, time.count());
    const qint64 hours = us / 3'600'000'000LL;
    const qint64 minutes = us / 60'000'000LL % 60;
    const qint64 seconds = us / 1'000'000LL % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

}  // namespace quenlo::pages::audio
