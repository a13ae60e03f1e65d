#pragma once

// The column of a detail page's list panel (episodes or chapters): the toolbar in its 40-high box
// and a gap of 8, the entries (filling the column, or one row when there are likes), the
// guess-you-like section below them when there are likes, and 8 at the bottom on desktops. UI
// worker; every part belongs to the panel.

#include "pages/detail/chapter_toolbar.h"
#include "pages/detail/entry_button_area.h"
#include "pages/detail/likes_section.h"

#include <functional>
#include <memory>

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

// The column of a panel over one page's `detail`: the toolbar shows `lists` with `shownVolume`
// and runs `chooseVolume` and the panel's jumpTo, toggleWide and toggleSort; a tapped like of the
// detail reaches `openLike` (when set).
template <class Panel, class Detail, class Lists, class Like>
PanelParts buildDetailPanelColumn(Panel* panel, bool desktop, std::shared_ptr<const Detail> detail,
                                  const Lists& lists, QString shownVolume,
                                  std::function<void(const QString& name)> chooseVolume,
                                  EntryButtonArea::MakeButton makeButton, QString likesFallbackText,
                                  browse::PictureLoader* pictures,
                                  std::function<void(const Like& like)> openLike) {
    return buildPanelColumn(panel, desktop,
                            {.shownVolume = std::move(shownVolume),
                             .volumes = volumeSizes(lists),
                             .actions = {.chooseVolume = std::move(chooseVolume),
                                         .jumpTo = [panel](int index) { panel->jumpTo(index); },
                                         .toggleWide = [panel] { panel->toggleWide(); },
                                         .toggleSort = [panel] { panel->toggleSort(); }},
                             .makeButton = std::move(makeButton),
                             .likes = {detail->likes.begin(), detail->likes.end()},
                             .likesLayout = detail.get(),
                             .likesFallbackText = std::move(likesFallbackText),
                             .pictures = pictures,
                             .openLike = [detail, openLike = std::move(openLike)](std::size_t i) {
                                 if (openLike) openLike(detail->likes[i]);
                             }});
}

}  // namespace quenlo::pages::detail
