/*
 * Builds and places the widgets the detail pages share, keeping no state between calls. A list
 * area is filled by taking an emptied column from resetListColumn, adding the compact band first
 * where one is wanted, and then the rows, a loading row or the notice. Results go back as raw
 * pointers whose lifetime follows Qt parentage. The back and expand callbacks may be empty, and a
 * click then does nothing.
 */
#include "pages/detail/detail_page_parts.h"

#include "app/ui/empty_state_view.h"
#include "app/ui/list_status_views.h"
#include "app/ui_texts.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::pages::detail {

void buildLoadingBody(QWidget* body, std::function<void()> onBack) {
    auto* column = new QVBoxLayout(body);
    auto* bar = new QWidget(body);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    auto* back = toolkit::makeGlyphButton(toolkit::IconRole::DetailBack, 22, bar);
    // With body as its context the connection ends when the body is deleted, so a body made anew
    // starts with its own connection only.
    QObject::connect(back, &QToolButton::clicked, body, [onBack] {
        if (onBack) onBack();
    });
    barRow->addWidget(back);
    barRow->addStretch(1);
    column->addWidget(bar);
    column->addStretch(1);
    column->addWidget(new app::LoadingRow(app::currentUiTexts().loading(), 16, std::nullopt), 0,
                      Qt::AlignCenter);
    column->addStretch(1);
}

QScrollArea* makeInfoScroll(QWidget* parent, VideoInfoView* info) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("infoArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of info here, so deleting the area deletes the block with
    // it.
    scroll->setWidget(info);
    return scroll;
}

QToolButton* makeBackButton(QWidget* parent, BackButtonCorner corner,
                            std::function<void()> onBack) {
    auto* button = toolkit::makeGlyphButton(corner == BackButtonCorner::TopRight
                                                ? toolkit::IconRole::CloseDetail
                                                : toolkit::IconRole::DetailBack,
                                            22, parent);
    button->setObjectName(QStringLiteral("detailBack"));
    QObject::connect(button, &QToolButton::clicked, parent, [onBack] {
        if (onBack) onBack();
    });
    return button;
}

void placeBackButton(QToolButton* button, BackButtonCorner corner, int width) {
    // The size is settled before x is worked out, since the right corner depends on it: a button
    // 30 wide in a page 400 wide goes to x = 400 - 8 - 30 = 362. Nothing here follows the page's
    // width, so a new width needs a new call.
    button->adjustSize();
    const int x = corner == BackButtonCorner::TopRight ? width - 8 - button->width() : 8;
    button->move(x, 8);
    button->raise();
}

QVBoxLayout* resetListColumn(QWidget* area) {
    // The old layout goes first because a widget holds only one: a second would not be installed
    // while it is there. Deleting a layout leaves the widgets it arranged alive, so they are
    // deleted separately.
    delete area->layout();
    // Direct children only: each deletes its own descendants, and a recursive list would still
    // hold pointers to those.
    for (QWidget* child : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

CompactBand addCompactBand(QVBoxLayout& column, QWidget* parent, const InfoContent& content,
                           MarkupText::LinkTap onLinkTap, std::function<void()> onExpand) {
    CompactBand band;
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    band.compact =
        new VideoInfoView(content, {.titleInset = 40, .compact = true}, std::move(onLinkTap), box);
    grid->addWidget(band.compact, 0, 0);
    band.expand = toolkit::makeGlyphButton(toolkit::IconRole::ExpandInfo, 22, box);
    band.expand->setObjectName(QStringLiteral("expandInfo"));
    QObject::connect(band.expand, &QToolButton::clicked, box, [onExpand] {
        if (onExpand) onExpand();
    });
    // Shares cell (0, 0) with the compact block, so the two overlap. The button is created after
    // the block and therefore lies above it and gets the clicks in its corner.
    grid->addWidget(band.expand, 0, 0, Qt::AlignTop | Qt::AlignRight);
    column.addWidget(box);
    column.addSpacing(5);
    return band;
}

void addListLoading(QVBoxLayout& column) {
    column.addStretch(1);
    column.addWidget(new app::LoadingRow(app::currentUiTexts().loading(), 16, std::nullopt), 0,
                     Qt::AlignCenter);
    column.addStretch(1);
}

void addListEmptyNotice(QVBoxLayout& column, const QString& message, std::function<void()> reload,
                        std::function<void()> search) {
    const app::UiTexts& texts = app::currentUiTexts();
    // Labels and callbacks are matched by position, so both lists must keep the order reload,
    // search.
    column.addWidget(
        new app::EmptyStateView({.message = message,
                                 .actionLabels = {texts.reload(), texts.search()},
                                 .actionCallbacks = {std::move(reload), std::move(search)}}),
        1);
}

QWidget* pushInfoSheet(QWidget* page, const InfoContent& content, bool landscape,
                       MarkupText::LinkTap onLinkTap) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(page);
    // Checked before the sheet is made: the sheet has no parent until it is pushed, so returning
    // later would leak it.
    if (!navigator) return nullptr;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("infoSheet"));
    sheet->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new VideoInfoView(content, {.rowsOnly = true}, std::move(onLinkTap)));
    column->addWidget(scroll);
    // The maximum also limits the resize below: a landscape page of 1000 x 500 asks for 600 x 300
    // and gets 500 x 300, while a portrait page of 400 x 800 gets 400 x 480.
    if (landscape) sheet->setMaximumSize(page->height(), int(0.9 * page->height()));
    sheet->resize(std::min(page->width(), 600), int(page->height() * 0.6));
    navigator->pushDialog(sheet, QColor(0, 0, 0, 138));
    return sheet;
}

}  // namespace quenlo::pages::detail
