#pragma once

// The site chooser of the home pages: its size on the screen and the offset that puts the current
// site in the middle of the list. Pure functions; UI worker.

namespace quenlo::pages::browse {

// Rows the list may show on a w x h screen: ceil(s / 56) of the shorter side s, or floor(s / 56)
// when that ceiling is odd.
int siteChooserRowCount(double screenWidth, double screenHeight);
// The width the list asks for: the screen width in portrait, 0.8 of the height in landscape.
double siteChooserWidth(double screenWidth, double screenHeight);
// The offset that centres row `index` of `count` rows of `rowHeight` in a view of `viewHeight`:
// 0 when it would be negative or all rows fit, at most count x rowHeight - viewHeight.
double siteListScrollOffset(int index, int count, double rowHeight, double viewHeight);

}  // namespace quenlo::pages::browse
