#include "pages/browse/home_page_state.h"

#include "base/app_log.h"
#include "pages/browse/record_lists.h"
#include "runtime/result_loaders.h"

#include <QPointer>

namespace quenlo::pages::browse {

using runtime::SiteCategory;
using runtime::SitePtr;

namespace {

// The placeholder of a page that has no site yet: empty name, key and address, type 0.
SitePtr placeholderSite() {
    return std::make_shared<runtime::SiteSource>();
}

QCoro::Task<std::optional<std::vector<SiteCategory>>> runHomeLoad(runtime::SiteCall call,
                                                                  SitePtr site) {
    std::vector<SiteCategory> categories = co_await runtime::loadSiteHome(std::move(call), site);
    co_return categories;
}

// Stores the home's site choice; a failed write (a read-only or full database, say) is logged
// and stops nothing: the page goes on with the site it took.
QCoro::Task<void> storeHomeSite(app::SettingsStore* settings, QString key, QString value) {
    try {
        co_await settings->writeSetting(key, value);
    } catch (...) {
        base::logError(QStringLiteral("storing %1: ").arg(key) + base::describeCurrentException());
    }
}

}  // namespace

HomePageState::HomePageState(BrowseServices services, std::optional<app::BookType> kind,
                             QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_kind(kind),
      m_currentSite(placeholderSite()) {}

HomePageState::~HomePageState() {
    // The page goes: its load is called off so that nothing comes back to it.
    if (m_pending) m_pending->cancel();
}

const runtime::SiteList& HomePageState::sites() const {
    if (!m_kind) return m_services.registry->config.video.sites;
    return siteListForKind(*m_services.registry, *m_kind);
}

QString HomePageState::settingsKey() const {
    if (!m_kind) return QStringLiteral("home_site_vod");
    return *m_kind == app::BookType::Read ? QStringLiteral("home_site_read")
                                          : QStringLiteral("home_site_comic");
}

QCoro::Task<void> HomePageState::start() {
    QPointer<HomePageState> self(this);
    try {
        const runtime::SiteList list = sites();
        if (list.empty()) co_return;
        const QString key = settingsKey();
        app::SettingsStore& settings = *m_services.settings;  // app-wide, outlives the page
        const QString stored = co_await settings.readSetting<QString>(key, QString());
        if (!self) co_return;
        const SitePtr site = pickHomeSite(list, stored);
        m_currentSite.setValue(site);
        // A missing or stale key is replaced by the key of the site taken; a write that fails
        // (a read-only or full database) only loses the choice for the next start.
        co_await storeHomeSite(&settings, key, site->key);
        if (!self) co_return;
        runtime::SiteList recordSites = list;
        app::RecordStore* store = nullptr;
        if (m_kind) {
            store = &app::recordStoreForBookKind(*m_services.records, *m_kind);
        } else {
            store = &m_services.records->video;
            if (const SitePtr push = m_services.registry->config.video.pushAgent)
                recordSites.push_back(push);
        }
        try {
            co_await loadRecordsForSites(*store, std::move(recordSites), m_kind);
        } catch (...) {
            // The cards then show no watch marks; the home still loads.
            base::logError(QStringLiteral("home start: records not loaded: ") +
                           base::describeCurrentException());
        }
        if (!self) co_return;
        loadHome(site);
    } catch (...) {
        base::logError(QStringLiteral("home start: ") + base::describeCurrentException());
    }
}

void HomePageState::loadHome(SitePtr site) {
    if (m_pending) m_pending->cancel();
    setStatus(HomeStatus::Loading);
    const QString name = site->name;
    auto load = HomeLoad::start(runHomeLoad(m_services.call, std::move(site)), [name] {
        base::logDebug(QStringLiteral("cancel async site ") + name + QStringLiteral(" loaded!"));
    });
    m_pending = load;
    applyWhenDone(QPointer<HomePageState>(this), std::move(load));
}

QCoro::Task<void> HomePageState::applyWhenDone(QPointer<HomePageState> self,
                                               std::shared_ptr<HomeLoad> load) {
    const std::optional<std::vector<SiteCategory>> result = co_await runtime::awaitCancelable(load);
    if (!self || self->m_pending != load || !result) co_return;
    if (result->empty())
        self->setStatus(HomeStatus::Failed);
    else
        self->setStatus(HomeStatus::Loaded, *result);
}

void HomePageState::reloadCurrentSite() {
    loadHome(m_currentSite.value());
}

void HomePageState::chooseSite(int index) {
    const runtime::SiteList& list = sites();
    if (index < 0 || index >= int(list.size())) return;
    const SitePtr site = pickHomeSite(list, list[size_t(index)]->key);
    m_currentSite.setValue(site);
    // Not awaited: a failed write only loses the choice for the next start.
    storeHomeSite(m_services.settings, settingsKey(), site->key);
    loadHome(site);
}

void HomePageState::setStatus(HomeStatus status, std::vector<SiteCategory> categories) {
    m_status = status;
    m_categories = std::move(categories);
    m_loadModel.notifyListeners();
}

}  // namespace quenlo::pages::browse
