#pragma once

// The guess-you-like section of a detail panel: a gap of 8, the title "猜你喜欢", a gap of 5 and
// the staggered grid of the likes' cards (columns at most the detail's likes width), which
// scrolls on its own and fills the rest of the panel; cards far from its view let their covers
// go. UI worker.

#include "pages/browse/picture_loader.h"
#include "pages/detail/video_detail_data.h"

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quenlo::pages::detail {

struct LikesSection {
    QLabel* title = nullptr;
    QWidget* grid = nullptr;  // the cards' parent
};

// Appends the section to `column` (of `owner`); a tap on card i calls `open` with i.
// `fallbackText` is the cover text of a card without name ("V", "B").
LikesSection addLikesSection(QVBoxLayout& column, QWidget* owner,
                             const std::vector<runtime::SiteItemFields>& likes,
                             const DetailTexts& layout, const QString& fallbackText,
                             browse::PictureLoader* pictures,
                             std::function<void(std::size_t index)> open);

}  // namespace quenlo::pages::detail
