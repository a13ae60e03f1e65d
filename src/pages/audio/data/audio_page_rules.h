#pragma once

// The small rules both audio pages share: where the list scrolls to keep the current row in the
// middle, the playback-rate steps, and the time and rate texts. Pure functions, any thread.

#include <QString>

#include <chrono>

namespace quenlo::pages::audio {

// Height of one list row: 48 plus the font size of the row text.
inline double audioListRowHeight(double fontSize) {
    return 48.0 + fontSize;
}

// The scroll offset that puts row `index` of `count` rows of `rowHeight` in the middle of a
// viewport `viewport` high: the row's centre minus half the viewport, never past the end of the
// list; 0 when that is negative or the list is not taller than the viewport.
double centredListOffset(int index, int count, double rowHeight, double viewport);

// The next rate of the speed control: 0.25 more, back to 0.25 past 3.0.
double nextPlaybackRate(double rate);

// "x" and the rate with two decimals, padded on the right with "0" to 4 characters ("x1.25").
QString playbackRateText(double rate);

// Hours, then minutes and seconds of two digits: "0:01:05".
QString audioTimeText(std::chrono::microseconds time);

// The sample text the two time labels are sized by, so they keep their width while playing.
inline constexpr const char* kAudioTimeSample = "99:99:99:9";

}  // namespace quenlo::pages::audio
