#pragma once

// The configuration the home pages, search and cloud-drive pages read, and the rule by which a
// home page picks its current site. Made once by start-up and handed to the pages; the start page
// replaces its configuration after each load. Pages read it when they start and build; nothing is
// notified of a replacement. UI worker only.

#include "app/app_enums.h"
#include "runtime/source_config.h"

#include <QString>

namespace quenlo::pages::browse {

struct SiteRegistry {
    runtime::SourceConfig config;  // empty until a configuration has loaded
};

// The read sites for the novel kind, the comic sites for any other kind.
const runtime::SiteList& siteListForKind(const SiteRegistry& registry, app::BookType kind);

// The first site whose key equals the stored key, else the first site; null for an empty list.
runtime::SitePtr pickHomeSite(const runtime::SiteList& sites, const QString& storedKey);

}  // namespace quenlo::pages::browse
