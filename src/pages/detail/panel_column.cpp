/*
 * Fills a list panel from top to bottom: a toolbar, the entry area and, when there are likes, a
 * section for them. The layout is installed on the panel, and the returned pointers let the caller
 * reach the parts later.
 */
#include "pages/detail/panel_column.h"

#include <QVBoxLayout>

namespace quenlo::pages::detail {

PanelParts buildPanelColumn(QWidget* panel, bool desktop, PanelColumnInput input) {
    PanelParts parts;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, desktop ? 8 : 0);
    column->setSpacing(0);
    parts.toolbar = new ChapterToolbar(std::move(input.shownVolume), std::move(input.volumes),
                                       std::move(input.actions), panel);
    column->addWidget(parts.toolbar);
    column->addSpacing(8);
    parts.entries = new EntryButtonArea(std::move(input.makeButton), panel);
    const bool hasLikes = !input.likes.empty();
    // Stretch 1 gives the entries the leftover height; with likes they get 0.
    column->addWidget(parts.entries, hasLikes ? 0 : 1);
    // likesLayout is dereferenced only here, so it may be null without likes.
    if (hasLikes)
        parts.likes =
            addLikesSection(*column, panel, input.likes, *input.likesLayout,
                            input.likesFallbackText, input.pictures, std::move(input.openLike));
    return parts;
}

}  // namespace quenlo::pages::detail
