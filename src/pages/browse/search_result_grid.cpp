/*
 * Shows one site's search results as a paged grid of cards. Each constructor puts its group into a
 * video or a book source, and build connects that source to a PagedListView, which calls back for
 * cards and status views. A tapped card leads through openItem to the item's detail page. Exactly
 * one of m_video and m_book is set, and the methods choose their branch by testing m_book.
 */
#include "pages/browse/search_result_grid.h"

#include "app/ui/list_status_views.h"
#include "pages/browse/item_card.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QVBoxLayout>

namespace quenlo::pages::browse {

SearchResultGrid::SearchResultGrid(BrowseServices services,
                                   const runtime::SearchGroup<runtime::VideoItem>& group,
                                   QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_cardRatio(group.cardRatio),
      m_titleLines(group.titleLines),
      m_video(std::make_unique<SearchResultSource<runtime::VideoItem>>(m_services.call, group)) {
    // Comes last because build calls source(), which dereferences the source created above.
    build(group.cardWidth);
}

SearchResultGrid::SearchResultGrid(BrowseServices services,
                                   const runtime::SearchGroup<runtime::BookItem>& group,
                                   app::BookType kind, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_kind(kind),
      m_cardRatio(group.cardRatio),
      m_titleLines(group.titleLines),
      m_book(std::make_unique<SearchResultSource<runtime::BookItem>>(m_services.call, group)) {
    build(group.cardWidth);
}

// Members are destroyed before QWidget deletes its children, so without this the list would
// outlive its source.
SearchResultGrid::~SearchResultGrid() {
    // The view goes first: it watches the source.
    delete m_list;
}

toolkit::ListPageController& SearchResultGrid::source() const {
    if (m_book) return *m_book;
    return *m_video;
}

QStringList SearchResultGrid::itemIds() const {
    return m_book ? itemIdsOf(m_book->items()) : itemIdsOf(m_video->items());
}

std::int64_t SearchResultGrid::page() const {
    return m_book ? m_book->page() : m_video->page();
}

void SearchResultGrid::build(double cardWidth) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 5);
    m_list = new toolkit::PagedListView(
        &source(), [this](int index) { return buildCard(index); },
        [this](toolkit::ListStatus status) {
            // A failed further page offers its retry; paging stops until it is used.
            if (status == toolkit::ListStatus::MoreFailed)
                return app::buildListStatusView(app::ListStatusViews::Standard, status, source());
            return app::buildListStatusView(app::ListStatusViews::SearchGrid, status, source());
        });
    m_list->setGrid(cardWidth, 0);
    layout->addWidget(m_list);
    keepCoverWindow(*m_list);
}

QWidget* SearchResultGrid::buildCard(int index) {
    // The grid keeps the covers near the view.
    const runtime::SiteItemFields& item =
        m_book ? static_cast<const runtime::SiteItemFields&>(m_book->items()[size_t(index)])
               : m_video->items()[size_t(index)];
    // The tap handler keeps the index rather than the item; openItem looks the item up when the
    // tap comes.
    return makeGridCard(item, m_book != nullptr, m_titleLines, m_cardRatio, m_services.pictures,
                        [this, index] { openItem(index); });
}

void SearchResultGrid::openItem(int index) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    // Without a navigator around the grid a tap does nothing.
    if (!navigator) return;
    const ItemRoute route = m_book ? detailRoute(m_book->items()[size_t(index)], *m_kind)
                                   : detailRoute(m_video->items()[size_t(index)]);
    navigator->pushNamed(route.name, route.argument);
}

}  // namespace quenlo::pages::browse
