#pragma once

// The site chooser of the home pages and the drive browser: a dialog over the navigator with one
// row per site, sized after the screen, that opens with the current site in the middle. UI worker.

#include "runtime/source_config.h"

#include <QString>

#include <functional>

class QLabel;
class QListWidget;
class QToolButton;
class QWidget;

namespace quenlo::pages::browse {

// The tappable title of a page with a site choice: the site's name, then the glyph that says a
// tap opens the chooser. As wide as its content, at most the room the bar leaves: a long name is
// cut at the edge. The caller shows the name and connects the button.
struct SiteTitle {
    QToolButton* button;
    QLabel* name;
};
SiteTitle makeSiteTitle(QWidget* parent);
// Shows `text` as the name of the title made by makeSiteTitle.
void showSiteName(QLabel* name, const QString& text);

// Opens the chooser titled "当前站源" over the navigator of `context`; a tap on a row closes it
// and gives the row's index to `onChoose`. Null without a navigator.
QListWidget* showSiteChooser(QWidget* context, const runtime::SiteList& sites,
                             const QString& currentKey, std::function<void(int)> onChoose);

// Rows the list may show on a w x h screen: ceil(s / 56) of the shorter side s, or floor(s / 56)
// when that ceiling is odd.
int siteChooserRowCount(double screenWidth, double screenHeight);
// The width the list asks for: the screen width in portrait, 0.8 of the height in landscape.
double siteChooserWidth(double screenWidth, double screenHeight);
// The offset that centres row `index` of `count` rows of `rowHeight` in a view of `viewHeight`:
// 0 when it would be negative or all rows fit, at most count x rowHeight - viewHeight.
double siteListScrollOffset(int index, int count, double rowHeight, double viewHeight);

}  // namespace quenlo::pages::browse
