#pragma once

#include "toolkit/value_notifier.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace quenlo::toolkit {

// What a paged list shows besides its items.
enum class ListStatus {
    Idle,             // nothing besides the items
    FirstLoading,     // the first page is loading (a new source starts here)
    LoadingMore,      // a further page is loading
    FirstLoadFailed,  // loading the first page failed
    MoreFailed,       // loading a further page failed; the loaded items stay
    NoMore,           // no further page exists (asked of the footer only)
    Empty,            // the load succeeded and the list holds no items
};

// The source of a list loaded page by page. A derived source holds the items and supplies
// loadPage (load the next page and append its items; true on success) and hasMorePages. The
// list view listens to changed(); no second load starts while one runs, and none when there are
// no more pages. UI thread; a load that is still running when the source goes away ends quietly.
class ListPageController : public ChangeNotifier {
    Q_OBJECT
public:
    explicit ListPageController(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    ListStatus status() const { return m_status; }
    bool isBusy() const { return m_busy; }
    virtual int itemCount() const = 0;
    virtual bool hasMorePages() const = 0;
    // The status the footer after the last item shows.
    ListStatus footerStatus() const;

    // Loads the next page (the first when there are no items) unless a load runs or no page is
    // left. Yields the load's result, false when none started.
    QCoro::Task<bool> loadMore();
    // With clearing: empties the items, sets FirstLoading and notifies; then loads the first page.
    QCoro::Task<bool> refreshList(bool clear = false);
    // Loads the further page again when there are items, else refreshes with clearing.
    QCoro::Task<bool> retryLoad();
    // The items changed outside a load: the view rebuilds all of them.
    void notifyStoreChanged();

    // Set by clearing and by notifyStoreChanged; the view reads and resets it to know that it
    // must rebuild rather than append.
    bool takeResetFlag() { return std::exchange(m_reset, false); }

protected:
    virtual QCoro::Task<bool> loadPage() = 0;
    virtual void clearItems() = 0;

private:
    QCoro::Task<bool> runLoad(bool notifyStart);

    ListStatus m_status = ListStatus::FirstLoading;
    bool m_busy = false;
    bool m_reset = false;
};

// A source whose items are values of T kept in order.
template <class T>
class ItemListController : public ListPageController {
public:
    using ListPageController::ListPageController;
    const std::vector<T>& items() const { return m_items; }
    int itemCount() const override { return int(m_items.size()); }

protected:
    void appendItems(std::vector<T> more) {
        for (T& item : more) m_items.push_back(std::move(item));
    }
    void clearItems() override { m_items.clear(); }
    std::vector<T>& mutableItems() { return m_items; }

private:
    std::vector<T> m_items;
};

}  // namespace quenlo::toolkit
