#include "pages/browse/site_chooser.h"

#include <algorithm>
#include <cmath>

namespace quenlo::pages::browse {

namespace {
constexpr double kRowHeight = 56;
}

int siteChooserRowCount(double screenWidth, double screenHeight) {
    const double s = std::min(screenWidth, screenHeight);
    const int ceiling = int(std::ceil(s / kRowHeight));
    return ceiling % 2 == 1 ? int(std::floor(s / kRowHeight)) : ceiling;
}

double siteChooserWidth(double screenWidth, double screenHeight) {
    return screenWidth <= screenHeight ? screenWidth : 0.8 * screenHeight;
}

double siteListScrollOffset(int index, int count, double rowHeight, double viewHeight) {
    const double t = rowHeight * index + rowHeight / 2 - viewHeight / 2;
    const double content = count * rowHeight;
    if (t < 0 || content < viewHeight) return 0;
    return std::min(t, content - viewHeight);
}

}  // namespace quenlo::pages::browse
