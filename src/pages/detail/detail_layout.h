#pragma once

// Where the parts of the loaded video detail page go for a screen size: the top area (cover or
// embedded player), the information area, the play-list area and the back button. Pure
// arithmetic in logical pixels.

#include <QRectF>

namespace quenlo::pages::detail {

enum class BackButtonCorner { None, TopLeft, TopRight };

struct DetailLayoutInput {
    double width = 0;         // W
    double height = 0;        // H
    double topInset = 0;      // T: the status bar
    bool player = false;      // the item has play lists: the embedded player replaces the cover
    bool detailFlag = false;  // the site's "detail" flag keeps the information inline
    bool hasInfoText = false;
};

struct DetailLayout {
    bool landscape = false;  // wider than high; a square counts as portrait
    bool collapsed = false;  // portrait, no detail flag, some information text: a compact block
    QRectF topArea;          // A x B
    QRectF infoArea;         // G x K; empty when collapsed
    double listTop = 0;      // the list area runs from here to the bottom, 10 in from each side
    double statusStrip = 0;  // height of the black strip above a portrait player
    BackButtonCorner back = BackButtonCorner::None;
    double infoWidth = 0;  // G, also the width the information height is measured for
};

// `measuredInfoHeight` is the estimate of the full information block for the width D = W - 20
// (only read in portrait when not collapsed).
DetailLayout videoDetailLayout(const DetailLayoutInput& in, double measuredInfoHeight);

}  // namespace quenlo::pages::detail
