#pragma once

// The paged item list of one category: asks the site for the category's pages with the chosen
// filter values. A restart (chip tap, pull-to-refresh) gives the list a new generation: a reply
// that the old generation asked for is dropped, and the new first page is asked for as soon as
// the running call ends. A failed call is reported to the list view (its error views retry); a
// reply without items ends the list. UI worker only; a load whose source has gone ends quietly.

#include "runtime/result_loaders.h"
#include "runtime/site_call.h"
#include "runtime/site_records.h"
#include "toolkit/list_page_controller.h"
#include "toolkit/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <type_traits>

namespace quenlo::pages::browse {

template <class Item>
class CategoryListSource : public toolkit::ItemListController<Item> {
public:
    CategoryListSource(runtime::SiteCall call, std::shared_ptr<runtime::SiteCategory> category,
                       QObject* parent = nullptr)
        : toolkit::ItemListController<Item>(parent),
          m_call(std::move(call)),
          m_category(std::move(category)) {}

    runtime::SiteCategory& category() { return *m_category; }
    const std::shared_ptr<runtime::SiteCategory>& sharedCategory() const { return m_category; }
    // Counts the replies that replaced the category's filter groups; the filter area watches it.
    toolkit::ValueNotifier<std::uint64_t>& filtersVersion() { return m_filtersVersion; }
    std::uint64_t generation() const { return m_generation; }

    bool hasMorePages() const override { return m_hasMore; }

    // From page 1 with the category's present selection: page 0, count unknown, list emptied.
    QCoro::Task<bool> restart() {
        ++m_generation;
        if (this->isBusy()) {
            // The running call's reply belongs to the old generation; loadPage drops it and asks
            // for the new first page.
            clearItems();
            this->notifyStoreChanged();
            co_return true;
        }
        co_return co_await this->refreshList(true);
    }

protected:
    QCoro::Task<bool> loadPage() override {
        QPointer<toolkit::ListPageController> self(this);
        for (;;) {
            const std::uint64_t generation = m_generation;
            // The call works on a copy, so that a dropped reply leaves the category untouched.
            auto asked = std::make_shared<runtime::SiteCategory>(*m_category);
            const runtime::CategoryPageResult<Item> result = co_await loadPageOf(m_call, asked);
            if (!self) co_return false;
            if (generation != m_generation) continue;  // stale: ask again for the new selection
            if (!result.items) co_return false;        // the call failed: the views offer retry
            m_category->page = asked->page;
            m_category->pageCount = asked->pageCount;
            m_hasMore = !(asked->pageCount != -1 && asked->pageCount == asked->page);
            if (result.filtersReplaced) {
                m_category->filterGroups = asked->filterGroups;
                m_category->selectedValues = asked->selectedValues;
            }
            // Items already shown (same site and id) are dropped; a page of nothing new ends
            // the list.
            if (!runtime::appendNewItems(this->mutableItems(), *result.items)) m_hasMore = false;
            if (result.filtersReplaced) m_filtersVersion.setValue(m_filtersVersion.value() + 1);
            co_return true;
        }
    }
    // An emptied list starts again from page 1 (the reload of the empty and error views, as a
    // restart does): the page a reply without items reported is not a page the list holds.
    void clearItems() override {
        toolkit::ItemListController<Item>::clearItems();
        m_category->page = 0;
        m_category->pageCount = -1;
        m_hasMore = true;
    }

private:
    static QCoro::Task<runtime::CategoryPageResult<Item>> loadPageOf(
        runtime::SiteCall call, std::shared_ptr<runtime::SiteCategory> category) {
        if constexpr (std::is_same_v<Item, runtime::VideoItem>)
            return runtime::loadVideoCategoryPage(std::move(call), std::move(category));
        else
            return runtime::loadBookCategoryPage(std::move(call), std::move(category));
    }

    runtime::SiteCall m_call;
    std::shared_ptr<runtime::SiteCategory> m_category;  // shared with the opener
    toolkit::ValueNotifier<std::uint64_t> m_filtersVersion{0};
    std::uint64_t m_generation = 0;
    bool m_hasMore = true;
};

using VideoCategorySource = CategoryListSource<runtime::VideoItem>;
using BookCategorySource = CategoryListSource<runtime::BookItem>;

}  // namespace quenlo::pages::browse
