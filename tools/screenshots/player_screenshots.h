#pragma once

#include <QDir>

// Renders the video player page over a clip made by ffmpeg (software picture path): the page with
// its controls and subtitle line, the track panel, the skip panel and the media information sheet,
// into PNG files in `folder`. False when one could not be written or the clip did not play.
bool renderPlayerScreens(const QDir& folder);
