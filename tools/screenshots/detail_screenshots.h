#pragma once

#include <QDir>

// Renders the video detail page over a sample site into PNG files in `folder`: the landscape
// layout with information and episodes, the portrait layout with its compact block, its
// information sheet, the guess-you-like section, and a detail without play lists. False when one
// could not be written.
bool renderDetailScreens(const QDir& folder);

// Renders the book detail page over a sample site: a novel in landscape (information beside the
// cover, the chapter grid), in portrait (compact block) and its information sheet, and a comic
// with guess-you-like in both orientations. False when one could not be written.
bool renderBookDetailScreens(const QDir& folder);
