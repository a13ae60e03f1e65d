#pragma once

#include <QDir>
#include <QWidget>

// Renders the browse pages (video home, a category list with filters, the novel and comic homes,
// the video and book sub-category pages, watch history and bookshelf) over sample sites into PNG
// files in `folder`. False when one could not be written.
bool renderBrowseScreens(const QDir& folder);
