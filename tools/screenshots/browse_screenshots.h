#pragma once

#include <QDir>
#include <QWidget>

// Writes the widget as <folder>/<name>.png and says so on the output; false when it could not.
bool saveScreenshot(QWidget& widget, const QDir& folder, const QString& name);

// Renders the browse pages (video home, a category list with filters, the novel and comic homes,
// watch history and bookshelf) over sample sites into PNG files in `folder`. False when one
// could not be written.
bool renderBrowseScreens(const QDir& folder);
