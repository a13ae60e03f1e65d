#pragma once

#include <QDir>

// Renders the audio-book page, the music page and the floating audio-book view over audio made
// by ffmpeg (null audio output) into PNG files in `folder`. False when one could not be written
// or the audio did not play.
bool renderAudioScreens(const QDir& folder);
