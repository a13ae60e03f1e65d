#pragma once

// The column of a detail page's list panel (episodes or chapters): the toolbar in its 40-high box
// and a gap of 8, the entries (filling the column, or one row when there are likes), the
// guess-you-like section below them when there are likes, and 8 at the bottom on desktops. UI
// worker; every part belongs to the panel.

#include "pages/detail/chapter_toolbar.h"
#include "pages/detail/entry_button_area.h"
#include "pages/detail/likes_section.h"

namespace quenlo::pages::detail {

struct PanelParts {
    ChapterToolbar* toolbar = nullptr;
    EntryButtonArea* entries = nullptr;
    LikesSection likes;  // empty without likes
};

struct PanelColumnInput {
    QString shownVolume;
    std::vector<std::pair<QString, int>> volumes;
    ChapterToolbarActions actions;
    EntryButtonArea::MakeButton makeButton;
    std::vector<runtime::SiteItemFields> likes;
    const DetailTexts* likesLayout = nullptr;  // read when there are likes
    QString likesFallbackText;                 // "V", "B"
    browse::PictureLoader* pictures = nullptr;
    std::function<void(std::size_t index)> openLike;
};

PanelParts buildPanelColumn(QWidget* panel, bool desktop, PanelColumnInput input);

}  // namespace quenlo::pages::detail
