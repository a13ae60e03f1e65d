/*
 * Chooses a kind's site list, returned as a reference into the registry and so tied to its current
 * configuration, and the home site within a list.
 */
#include "pages/browse/site_registry.h"

namespace quenlo::pages::browse {

const runtime::SiteList& siteListForKind(const SiteRegistry& registry, app::BookType kind) {
    return kind == app::BookType::Read ? registry.config.read.sites : registry.config.comic.sites;
}

runtime::SitePtr pickHomeSite(const runtime::SiteList& sites, const QString& storedKey) {
    if (const runtime::SitePtr found = runtime::findSite(sites, storedKey)) return found;
    return sites.empty() ? nullptr : sites.front();
}

}  // namespace quenlo::pages::browse
