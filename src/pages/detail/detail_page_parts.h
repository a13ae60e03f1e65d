#pragma once

// The pieces both detail pages (video and book) build the same way: the loading body with its
// back button, the information in its scroll area, the compact band with its expand button, the
// information sheet, the back button and its corner, the list area's column, its loading row and
// its notice without lists. UI worker; every widget made belongs to the parent it is given.

#include "pages/detail/detail_layout.h"
#include "pages/detail/video_info_view.h"

#include <QString>

#include <functional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quenlo::pages::detail {

// The loading body: a 56-high bar with the back arrow over a centred loading row.
void buildLoadingBody(QWidget* body, std::function<void()> onBack);

// The full information block in the information area's scroll view.
QScrollArea* makeInfoScroll(QWidget* parent, VideoInfoView* info);

// The back button of the corner (the close glyph at the top right, the back arrow at the top
// left), and its place in a page `width` wide, on top of the rest.
QToolButton* makeBackButton(QWidget* parent, BackButtonCorner corner, std::function<void()> onBack);
void placeBackButton(QToolButton* button, BackButtonCorner corner, int width);

// Empties the list area and gives its new column.
QVBoxLayout* resetListColumn(QWidget* area);

// The collapsed layout's band at the top of the list column: the compact block with the expand
// button over its top-right corner, then a gap of 5.
struct CompactBand {
    VideoInfoView* compact = nullptr;
    QToolButton* expand = nullptr;
};
CompactBand addCompactBand(QVBoxLayout& column, QWidget* parent, const InfoContent& content,
                           MarkupText::LinkTap onLinkTap, std::function<void()> onExpand);

// The loading row centred in the rest of the column.
void addListLoading(QVBoxLayout& column);
// The notice of a detail without lists: `message` with the reload and search buttons.
void addListEmptyNotice(QVBoxLayout& column, const QString& message, std::function<void()> reload,
                        std::function<void()> search);

// Pushes the information sheet (the rows only, 20 in from every side) over the navigator of
// `page`: in landscape at most as wide as the page is high and 0.9 of its height high. The sheet,
// or null without a navigator.
QWidget* pushInfoSheet(QWidget* page, const InfoContent& content, bool landscape,
                       MarkupText::LinkTap onLinkTap);

}  // namespace quenlo::pages::detail
