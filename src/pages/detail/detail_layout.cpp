/*
 * Computes the page's rectangles in three steps: the sizes of the top and information areas, the
 * information height, then the positions for the orientation and kind.
 */
#include "pages/detail/detail_layout.h"

#include <algorithm>

namespace quenlo::pages::detail {

DetailLayout videoDetailLayout(const DetailLayoutInput& in, double measuredInfoHeight) {
    DetailLayout out;
    const double d = in.width - 20;
    out.landscape = in.width > in.height;
    out.collapsed = !in.detailFlag && in.hasInfoText && !out.landscape;
    double a = 0, b = 0, g = 0;
    // At width 1020, d is 1000 and s is capped at 160, so the cover is 150 wide and about 214
    // high, and g is 830. The information then runs from x = 180 to 1010, leaving 10 at the right.
    if (out.landscape && !in.player) {
        const double s = std::min(0.2 * d, 160.0);
        a = s - 10;
        b = a / 0.7;
        g = d - s - 10;
    } else if (out.landscape) {
        a = 3 * d / 7 - 10;
        b = 0.5625 * a;
        g = 4 * d / 7 - 10;
    } else {
        a = in.width;
        b = 0.5625 * a;
        g = d;
    }
    // Beside the top area the information gets the same height. Below it, it gets its measured
    // height up to that of the top area, or 0 when collapsed, which moves the list up.
    double k = 0;
    if (out.landscape)
        k = b;
    else if (!out.collapsed)
        k = std::min(measuredInfoHeight, b);
    out.infoWidth = g;

    const double t = in.topInset;
    if (out.landscape) {
        out.topArea = QRectF(10, t + 10, a, b);
        out.infoArea = QRectF(a + 30, t + 10, g, k);
        out.listTop = t + b + 10;
        out.back = in.player ? BackButtonCorner::None : BackButtonCorner::TopRight;
    } else if (!in.player) {
        out.topArea = QRectF(0, t, a, b);
        out.infoArea = QRectF(10, t + b + 10, g, k);
        out.listTop = t + k + b + 10;
        out.back = BackButtonCorner::TopLeft;
    } else {
        // The portrait player draws under the status bar: a black strip fills it.
        out.statusStrip = t;
        out.topArea = QRectF(0, t, a, b);
        out.infoArea = QRectF(10, t + b + 10, g, k);
        out.listTop = k + t + b + 10;
    }
    if (out.collapsed) out.infoArea = QRectF();
    return out;
}

}  // namespace quenlo::pages::detail
