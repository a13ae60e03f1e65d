#include "toolkit/list_page_controller.h"

#include "base/app_log.h"

#include <QPointer>

namespace quenlo::toolkit {

ListStatus ListPageController::footerStatus() const {
    if (!hasMorePages() && !m_busy) return ListStatus::NoMore;
    if (m_status == ListStatus::LoadingMore || m_status == ListStatus::MoreFailed) return m_status;
    return ListStatus::Idle;
}

QCoro::Task<bool> ListPageController::loadMore() {
    if (m_busy || (itemCount() > 0 && !hasMorePages())) co_return false;
    co_return co_await runLoad(true);
}

QCoro::Task<bool> ListPageController::refreshList(bool clear) {
    if (m_busy) co_return false;
    clearItems();
    m_reset = true;
    if (clear) {
        m_status = ListStatus::FirstLoading;
        notifyListeners();
    }
    // Without clearing the view is not told until the first page has arrived, so the old items
    // stay on screen meanwhile.
    co_return co_await runLoad(clear);
}

QCoro::Task<bool> ListPageController::retryLoad() {
    if (itemCount() > 0) {
        if (m_busy) co_return false;
        co_return co_await runLoad(true);
    }
    co_return co_await refreshList(true);
}

void ListPageController::notifyStoreChanged() {
    m_reset = true;
    notifyListeners();
}

QCoro::Task<bool> ListPageController::runLoad(bool notifyStart) {
    const bool first = itemCount() == 0;
    m_busy = true;
    m_status = first ? ListStatus::FirstLoading : ListStatus::LoadingMore;
    if (notifyStart) notifyListeners();
    QPointer<ListPageController> self(this);
    bool ok = false;
    try {
        ok = co_await loadPage();
    } catch (...) {
        base::logError(base::describeCurrentException());
        ok = false;
    }
    if (!self) co_return false;
    m_busy = false;
    if (ok)
        m_status = itemCount() == 0 ? ListStatus::Empty : ListStatus::Idle;
    else
        m_status = first ? ListStatus::FirstLoadFailed : ListStatus::MoreFailed;
    notifyListeners();
    co_return ok;
}

}  // namespace quenlo::toolkit
