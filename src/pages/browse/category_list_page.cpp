/*
 * Shows one site category as a grid of item cards under a header of filter chips. The book kind
 * decides whether a book or a video source feeds the list, and source() gives the shared code one
 * view of either. Tapping a chip stores its value in the category and restarts the source; a
 * change of the source's filters version rebuilds the chips. Scrolling drives the back-to-top
 * button and the window of covers to load, and tapping a card pushes the item's route on the
 * navigator.
 */
#include "pages/browse/category_list_page.h"

#include "app/ui/list_status_views.h"
#include "pages/browse/item_card.h"
#include "platform/platform_kind.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::pages::browse {

using runtime::SiteCategory;

namespace {

constexpr int kBackToTopThreshold = 300;
constexpr int kBackToTopInset = 10;

// Lays its items out left to right and starts a new line where the next one does not fit.
class FlowLayout : public QLayout {
public:
    FlowLayout(int spacing, QWidget* parent) : QLayout(parent), m_gap(spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items, so they are deleted here; the widgets in them belong to their
    // parent widget. takeAt returns null once the list is empty, which ends the loop.
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.push_back(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int i) const override {
        return i >= 0 && i < count() ? m_items[size_t(i)] : nullptr;
    }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = m_items[size_t(i)];
        m_items.erase(m_items.begin() + i);
        return item;
    }
    bool hasHeightForWidth() const override { return true; }
    // A trial run of arrange that moves nothing: only the width matters, and the height comes out
    // as the result.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The largest width and the largest height among the items, so the layout can shrink to one
    // item per line. Items of 60x24 and 90x30 give 90x30.
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Walks the items once, placing them only when `apply` is set, and returns the height used.
    // With width 100, gap 10 and items 40, 40 and 30 wide, all 24 high, the first two sit at x 0
    // and 50; the third would end at 130, so it starts a line at y 34, and the height is 58.
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x(), y = rect.y(), line = 0;
        for (QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            // QRect::right() is one less than the true right edge, hence the + 1. The first test
            // keeps an item wider than the whole line from wrapping when it already starts one,
            // which would leave an empty line above it.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + m_gap;
                line = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }
    int m_gap;
    std::vector<QLayoutItem*> m_items;
};

}  // namespace

// Used both as the grid's padding and as the gap between filter chips and rows.
int categoryPagePadding() {
    const platform::PlatformKind kind = platform::currentPlatformKind();
    return kind == platform::PlatformKind::Android || kind == platform::PlatformKind::IOS ? 5 : 10;
}

CategoryListPage::CategoryListPage(BrowseServices services, std::shared_ptr<SiteCategory> category,
                                   std::optional<app::BookType> kind, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_category(std::move(category)),
      m_kind(kind),
      m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Exactly one of the two sources is made, and it must exist before the list, which is given
    // its address. Later code tests m_book to tell the cases apart; m_book being set also means
    // that m_kind has a value.
    if (m_kind)
        m_book = std::make_unique<BookCategorySource>(m_services.call, m_category);
    else
        m_video = std::make_unique<VideoCategorySource>(m_services.call, m_category);
    toolkit::ChangeNotifier& version =
        m_kind ? static_cast<toolkit::ChangeNotifier&>(m_book->filtersVersion())
               : m_video->filtersVersion();
    connect(&version, &toolkit::ChangeNotifier::changed, this,
            &CategoryListPage::rebuildFilterArea);
    m_list = new toolkit::PagedListView(
        &source(), [this](int index) { return buildCard(index); },
        [this](toolkit::ListStatus status) {
            return app::buildListStatusView(app::ListStatusViews::Standard, status, source());
        });
    // Cards keep their own heights: staggered columns at most the category's width wide.
    m_list->setGrid(m_category->cardWidth, 0);
    m_list->setGridPadding(categoryPagePadding());
    // Needs m_list, since the finished filter area is installed as the list's header.
    rebuildFilterArea();
    m_list->setPullToRefresh([this] { pullToRefresh(); });
    m_layout->addWidget(m_list, 1);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CategoryListPage::onBackToTopScroll);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CategoryListPage::updatePictureWindow);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CategoryListPage::placeBackToTop);
    // After the view has laid out the new cards (it rebuilds on a queued call).
    connect(&source(), &toolkit::ChangeNotifier::changed, this,
            &CategoryListPage::updatePictureWindow, Qt::QueuedConnection);

    // A child of the list's viewport, put back in its corner after every scroll: a button lying
    // over the viewport from outside would make every scroll paint the whole view again.
    m_backToTop = new QToolButton(m_list->viewport());
    toolkit::setButtonGlyph(m_backToTop, toolkit::IconRole::BackToTop, 20);
    m_backToTop->setFixedSize(40, 40);
    m_backToTop->setStyleSheet(QStringLiteral("QToolButton { border-radius: 20px; }"));
    m_backToTop->hide();
    connect(m_backToTop, &QToolButton::clicked, this, &CategoryListPage::scrollToTop);
}

CategoryListPage::~CategoryListPage() {
    // The view goes first: it watches the source.
    delete m_list;
}

toolkit::ListPageController& CategoryListPage::source() const {
    if (m_book) return *m_book;
    return *m_video;
}

QStringList CategoryListPage::itemIds() const {
    return m_book ? itemIdsOf(m_book->items()) : itemIdsOf(m_video->items());
}

// Builds the header anew from the category's filter groups. m_chips mirrors them: m_chips[g][e] is
// the chip for filterGroups[g].values[e], and a group without values still adds an empty entry so
// that later groups keep their index. onFilterChipTap relies on this.
void CategoryListPage::rebuildFilterArea() {
    m_chips.clear();
    m_filterArea = new QWidget;
    // A chosen chip is filled with the accent colour; the others are flat.
    m_filterArea->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 4px; padding: 3px 8px; }"
                       "QPushButton:checked { background: palette(highlight); color: "
                       "palette(highlighted-text); }"));
    auto* column = new QVBoxLayout(m_filterArea);
    const int spacing = categoryPagePadding();
    // Without filter groups the top and bottom margins go too, so an empty header adds no gap
    // above the cards.
    const int edge = m_category->filterGroups.empty() ? 0 : spacing;
    column->setContentsMargins(spacing, edge, spacing, edge);
    column->setSpacing(spacing);
    // Sized once the chips take the filter area's style: labels and one-line rows, each with
    // the first chip of its group.
    std::vector<std::pair<QPushButton*, QAbstractButton*>> labelled;
    std::vector<std::pair<QScrollArea*, QAbstractButton*>> lines;
    for (size_t g = 0; g < m_category->filterGroups.size(); ++g) {
        const runtime::CategoryFilter& group = m_category->filterGroups[g];
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing);
        QPushButton* label = nullptr;
        if (!group.name.isEmpty()) {
            label = new QPushButton(group.name);
            label->setFlat(true);
            row->addWidget(label, 0, Qt::AlignTop);
        }
        auto* chipBox = new QWidget;
        QLayout* chipLayout = nullptr;
        if (group.wrap) {
            chipLayout = new FlowLayout(spacing, chipBox);
        } else {
            auto* line = new QHBoxLayout(chipBox);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(spacing);
            chipLayout = line;
        }
        // The first part of an entry is the chip's text, the second the value compared with the
        // stored one. A group with no stored text value starts with no chip checked.
        const base::Value* selected = m_category->selectedValues.find(group.key);
        std::vector<QAbstractButton*> chips;
        for (size_t e = 0; e < group.values.size(); ++e) {
            auto* chip = new QPushButton(group.values[e].first);
            chip->setCheckable(true);
            chip->setFlat(true);
            chip->setChecked(selected && selected->isText() &&
                             selected->toText() == group.values[e].second);
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The chip remembers positions instead of references into the category, and the
            // handler checks them again at the tap.
            connect(chip, &QPushButton::clicked, this,
                    [this, g, e] { onFilterChipTap(int(g), int(e)); });
            chipLayout->addWidget(chip);
            chips.push_back(chip);
        }
        if (label && !chips.empty()) labelled.emplace_back(label, chips.front());
        m_chips.push_back(std::move(chips));
        if (group.wrap) {
            row->addWidget(chipBox, 1);
        } else {
            // The stretch takes up the spare width, so a short row's chips stay together at the
            // left.
            static_cast<QHBoxLayout*>(chipLayout)->addStretch(1);
            auto* scroller = new QScrollArea;
            scroller->setFrameShape(QFrame::NoFrame);
            scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroller->setWidgetResizable(true);
            scroller->setWidget(chipBox);
            if (!m_chips.back().empty()) lines.emplace_back(scroller, m_chips.back().front());
            row->addWidget(scroller, 1);
        }
        column->addLayout(row);
    }
    // A one-line row is as high as its chips, and a label as high as a chip, so the label sits
    // on the centre line of its chips' first line.
    const auto chipHeight = [](QAbstractButton* chip) {
        // Polishing applies the style sheet first; a size hint taken earlier could miss its
        // padding.
        chip->ensurePolished();
        return chip->sizeHint().height();
    };
    // Runs after the loop because addLayout is what moves a row's widgets under m_filterArea, and
    // only then does that widget's style sheet reach them.
    for (auto [scroller, chip] : lines) scroller->setFixedHeight(chipHeight(chip));
    for (auto [label, chip] : labelled) {
        label->ensurePolished();
        label->setFixedHeight(chipHeight(chip));
    }
    // The header before it goes with it.
    m_list->setHeader(m_filterArea);
}

// Makes the tapped chip the only checked one of its group, stores its value under the group's key
// and reloads the list. Positions outside the current groups are ignored.
void CategoryListPage::onFilterChipTap(int group, int entry) {
    if (group < 0 || group >= int(m_chips.size())) return;
    const runtime::CategoryFilter& filter = m_category->filterGroups[size_t(group)];
    if (entry < 0 || entry >= int(filter.values.size())) return;
    // A click has already toggled the checkable chip, so tapping the chosen one would leave it
    // unchecked. Clearing the group and then checking the tapped chip gives the same result either
    // way.
    for (QAbstractButton* chip : m_chips[size_t(group)]) chip->setChecked(false);
    m_chips[size_t(group)][size_t(entry)]->setChecked(true);
    m_category->selectedValues.insert(filter.key, filter.values[size_t(entry)].second);
    if (m_book)
        m_book->restart();
    else
        m_video->restart();
}

QCoro::Task<bool> CategoryListPage::pullToRefresh() {
    if (m_book) return m_book->restart();
    return m_video->restart();
}

// Acts only when the threshold is crossed, not on every scroll step. With the threshold at 300,
// offset 301 shows the button, 299 hides it and exactly 300 leaves it as it was.
void CategoryListPage::onBackToTopScroll(int offset) {
    if (offset > kBackToTopThreshold && !m_backToTopVisible) {
        m_backToTopVisible = true;
        placeBackToTop();
        m_backToTop->show();
        // Cards share the viewport and may have been added after the button, so it is brought to
        // the front.
        m_backToTop->raise();
    } else if (offset < kBackToTopThreshold && m_backToTopVisible) {
        m_backToTopVisible = false;
        m_backToTop->hide();
    }
}

// Moving the scroll bar emits valueChanged, so onBackToTopScroll hides the button and the cover
// window follows without further calls.
void CategoryListPage::scrollToTop() {
    m_list->verticalScrollBar()->setValue(0);
}

void CategoryListPage::updatePictureWindow() {
    updateCoverWindow(*m_list);
}

void CategoryListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Once the view and its cards have their places for the new size.
    QTimer::singleShot(0, this, [this] {
        placeBackToTop();
        updatePictureWindow();
    });
}

// Keeps the button in the bottom right corner of the viewport: at 800x600, with a 40 pixel button
// and an inset of 10, it goes to (750, 550).
void CategoryListPage::placeBackToTop() {
    const QWidget* view = m_list->viewport();
    m_backToTop->move(view->width() - m_backToTop->width() - kBackToTopInset,
                      view->height() - m_backToTop->height() - kBackToTopInset);
}

// The index must lie within the source's items. The click handler keeps the index, not the item,
// so openItem reads the entry the list holds at the time of the click.
QWidget* CategoryListPage::buildCard(int index) {
    // updatePictureWindow asks for the covers near the view.
    const runtime::SiteItemFields& item =
        m_book ? static_cast<const runtime::SiteItemFields&>(m_book->items()[size_t(index)])
               : m_video->items()[size_t(index)];
    return makeGridCard(item, m_book != nullptr, m_category->titleLines, m_category->ratio2,
                        m_services.pictures, [this, index] { openItem(index); });
}

// Does nothing when the page lies in no navigator. The route is made from a local copy of the
// item, and a book's route also needs the kind, which is set whenever m_book is.
void CategoryListPage::openItem(int index) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return;
    ItemRoute route;
    if (m_book) {
        runtime::BookItem item = m_book->items()[size_t(index)];
        route = categoryItemRoute(item, *m_kind);
    } else {
        runtime::VideoItem item = m_video->items()[size_t(index)];
        route = categoryItemRoute(item);
    }
    navigator->pushNamed(route.name, route.argument);
}

}  // namespace quenlo::pages::browse
