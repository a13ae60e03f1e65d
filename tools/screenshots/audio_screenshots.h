#pragma once

#include <QDir>

// Renders the audio-book page, the music page, their mini players and the mini players' sheets
// over audio made by ffmpeg (null audio output) into PNG files in `folder`. False when one could
// not be written or the audio did not play.
bool renderAudioScreens(const QDir& folder);
