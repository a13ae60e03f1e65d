#pragma once

// One result tab of a search page: the site's result items as cards in a staggered grid that
// asks the site for further pages when its end comes into view. Starts with the group's first
// page. A further page that fails shows a retry row at the end and the tab asks nothing more
// until that retry. UI worker; the grid owns its source.

#include "pages/browse/browse_services.h"
#include "runtime/result_loaders.h"
#include "runtime/site_search.h"
#include "toolkit/list_page_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace quenlo::toolkit {
class PagedListView;
}

namespace quenlo::pages::browse {

// The paged source of one result tab: page 1 and the group's items at the start.
template <class Item>
class SearchResultSource : public toolkit::ItemListController<Item> {
public:
    SearchResultSource(runtime::SiteCall call, const runtime::SearchGroup<Item>& group,
                       QObject* parent = nullptr)
        : toolkit::ItemListController<Item>(parent),
          m_call(std::move(call)),
          m_list(std::make_shared<runtime::SearchResultList<Item>>()) {
        m_list->site = group.site;
        m_list->keyword = group.keyword;
        m_list->page = 1;
        m_list->hasMore = group.hasMore;
        m_list->items = group.items;
        this->mutableItems() = group.items;
    }

    bool hasMorePages() const override { return m_list->hasMore; }
    std::int64_t page() const { return m_list->page; }

protected:
    QCoro::Task<bool> loadPage() override {
        QPointer<toolkit::ListPageController> self(this);
        std::shared_ptr<runtime::SearchResultList<Item>> list = m_list;
        const bool ok = co_await runtime::loadSearchResultPage(m_call, list);
        if (!self) co_return false;
        this->mutableItems() = list->items;
        co_return ok;
    }
    // A tab's list is never emptied: a refresh starts again from the group's items.
    void clearItems() override {}

private:
    runtime::SiteCall m_call;
    std::shared_ptr<runtime::SearchResultList<Item>> m_list;
};

class SearchResultGrid : public QWidget {
    Q_OBJECT
public:
    // No kind: a video group.
    SearchResultGrid(BrowseServices services, const runtime::SearchGroup<runtime::VideoItem>& group,
                     QWidget* parent = nullptr);
    SearchResultGrid(BrowseServices services, const runtime::SearchGroup<runtime::BookItem>& group,
                     app::BookType kind, QWidget* parent = nullptr);
    ~SearchResultGrid() override;

    toolkit::ListPageController& source() const;
    toolkit::PagedListView* listView() const { return m_list; }
    QStringList itemIds() const;
    std::int64_t page() const;

private:
    void build(double cardWidth);
    QWidget* buildCard(int index);
    void openItem(int index);

    BrowseServices m_services;
    std::optional<app::BookType> m_kind;
    double m_cardRatio = 0;
    std::int64_t m_titleLines = 1;
    std::unique_ptr<SearchResultSource<runtime::VideoItem>> m_video;  // one of the two, by kind
    std::unique_ptr<SearchResultSource<runtime::BookItem>> m_book;
    toolkit::PagedListView* m_list = nullptr;
};

}  // namespace quenlo::pages::browse
