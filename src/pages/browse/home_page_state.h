#pragma once

// The state of a home page (the video home, or the novel or comic home): its current site, the
// load of that site's categories, and its start. Lives as long as its page, on the UI worker. A
// load that a newer one replaces, or whose page goes away, is cancelled and never touches the
// state again.

#include "app/app_enums.h"
#include "pages/browse/browse_services.h"
#include "runtime/cancelable_load.h"
#include "runtime/site_records.h"
#include "toolkit/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace quenlo::pages::browse {

enum class HomeStatus { Loading, Failed, Loaded };

class HomePageState : public QObject {
    Q_OBJECT
public:
    // No kind: the video home.
    HomePageState(BrowseServices services, std::optional<app::BookType> kind,
                  QObject* parent = nullptr);
    ~HomePageState() override;

    std::optional<app::BookType> kind() const { return m_kind; }
    // The kind's sites as the registry holds them now.
    const runtime::SiteList& sites() const;
    // "home_site_vod", "home_site_read" or "home_site_comic".
    QString settingsKey() const;

    toolkit::ValueNotifier<runtime::SitePtr>& currentSite() { return m_currentSite; }
    // Notifies after every change of the load status.
    toolkit::ChangeNotifier& loadModel() { return m_loadModel; }
    HomeStatus status() const { return m_status; }
    const std::vector<runtime::SiteCategory>& categories() const { return m_categories; }

    // Picks the stored site (else the first, whose key is then stored), fills the kind's record
    // store, then loads the site. Nothing when the kind has no site.
    QCoro::Task<void> start();
    // Cancels the pending load and loads the site's categories.
    void loadHome(runtime::SitePtr site);
    void reloadCurrentSite();
    // The site at `index` of the list becomes current, its key is stored (not awaited) and it
    // loads.
    void chooseSite(int index);

private:
    using HomeLoad = runtime::CancelableLoad<std::vector<runtime::SiteCategory>>;
    static QCoro::Task<void> applyWhenDone(QPointer<HomePageState> self,
                                           std::shared_ptr<HomeLoad> load);
    void setStatus(HomeStatus status, std::vector<runtime::SiteCategory> categories = {});

    BrowseServices m_services;
    std::optional<app::BookType> m_kind;
    toolkit::ValueNotifier<runtime::SitePtr> m_currentSite;
    toolkit::ChangeNotifier m_loadModel;
    HomeStatus m_status = HomeStatus::Loading;
    std::vector<runtime::SiteCategory> m_categories;
    std::shared_ptr<HomeLoad> m_pending;  // the latest load; kept after it ends
};

}  // namespace quenlo::pages::browse
