#pragma once

// The entries of the drive directory shown: every page loaded so far, in order, asked of the
// drive with "dir" one page at a time. The path record says which drive and directory. UI worker;
// a load whose source has gone ends quietly.

#include "runtime/result_loaders.h"
#include "toolkit/list_page_controller.h"

#include <QPointer>

#include <memory>

namespace quenlo::pages::drive {

class PanListSource : public toolkit::ItemListController<runtime::PanFile> {
public:
    explicit PanListSource(runtime::SiteCall call, QObject* parent = nullptr)
        : toolkit::ItemListController<runtime::PanFile>(parent),
          m_call(std::move(call)),
          m_source(std::make_shared<runtime::PanListSource>()) {
        m_source->panPath.path = QStringLiteral("/");
    }

    runtime::PanPath& panPath() { return m_source->panPath; }
    bool hasMorePages() const override { return m_source->hasMore; }
    // Calls off the directory page on its way: its load then ends at once with nothing.
    void cancelPendingLoad() {
        if (auto pending = std::exchange(m_source->pendingLoad, nullptr)) pending->cancel();
    }

protected:
    // Never fails: a page that does not come ends the paging.
    QCoro::Task<bool> loadPage() override {
        QPointer<toolkit::ListPageController> self(this);
        std::shared_ptr<runtime::PanListSource> source = m_source;
        co_await runtime::loadPanDirPage(m_call, source);
        if (!self) co_return true;
        mutableItems() = source->files;
        co_return true;
    }
    void clearItems() override {
        toolkit::ItemListController<runtime::PanFile>::clearItems();
        m_source->files.clear();
        m_source->hasMore = true;
    }

private:
    runtime::SiteCall m_call;
    std::shared_ptr<runtime::PanListSource> m_source;
};

}  // namespace quenlo::pages::drive
