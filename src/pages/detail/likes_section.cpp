/*
 * Builds the guess-you-like block of a panel: a title above a scroll area whose grid holds one
 * card for each like. The cards are all made at once, while their covers come and go with the
 * scroll position through the cover window.
 */
#include "pages/detail/likes_section.h"

#include "app/ui_texts.h"
#include "pages/browse/item_card.h"
#include "toolkit/staggered_grid.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace quenlo::pages::detail {

LikesSection addLikesSection(QVBoxLayout& column, QWidget* owner,
                             const std::vector<runtime::SiteItemFields>& likes,
                             const DetailTexts& layout, const QString& fallbackText,
                             browse::PictureLoader* pictures,
                             std::function<void(std::size_t index)> open) {
    LikesSection section;
    column.addSpacing(8);
    section.title = new QLabel(app::currentUiTexts().guessLike(), owner);
    // Starts from the owner's font, so the family stays and just size and weight differ.
    QFont title = owner->font();
    title.setPixelSize(16);
    title.setWeight(QFont::DemiBold);
    section.title->setFont(title);
    column.addWidget(section.title);
    column.addSpacing(5);
    auto* scroll = new QScrollArea(owner);
    scroll->setObjectName(QStringLiteral("likes"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    section.grid = new QWidget;
    auto* grid = new toolkit::StaggeredGridLayout(layout.likesWidth, 10, section.grid);
    // The cards near the view hold their covers, the others let them go, as in the item grids.
    auto cards = std::make_shared<std::vector<QPointer<QWidget>>>();
    for (std::size_t i = 0; i < likes.size(); ++i) {
        auto* card = new browse::ItemCard(likes[i], fallbackText, layout.likesTitleLines,
                                          layout.likesRatio, pictures);
        card->setPictureOnShow(false);
        // The callback is copied into each card together with its own i, so a tap still works
        // after this function has returned.
        card->setOnTap([open, i] {
            if (open) open(i);
        });
        grid->addWidget(card);
        cards->push_back(card);
    }
    // The grid was made without a parent; the scroll area takes ownership here, once the grid has
    // its layout.
    scroll->setWidget(section.grid);
    // The lambda's shared pointer keeps the card list alive after this function ends; a deleted
    // card reads as null in it.
    new browse::CoverWindow(*scroll,
                            [cards]() -> const std::vector<QPointer<QWidget>>& { return *cards; });
    column.addWidget(scroll, 1);
    return section;
}

}  // namespace quenlo::pages::detail
