#pragma once

// What the browse pages are handed by start-up: the site call, the stores and the registry, each
// made once for the process and outliving every page. UI worker only.

#include "app/record_store.h"
#include "app/settings_store.h"
#include "pages/browse/picture_loader.h"
#include "pages/browse/site_registry.h"
#include "runtime/site_call.h"

namespace quenlo::pages::browse {

struct BrowseServices {
    runtime::SiteCall call;
    app::SettingsStore* settings = nullptr;
    app::RecordStores* records = nullptr;
    SiteRegistry* registry = nullptr;
    PictureLoader* pictures = nullptr;  // null: covers show their text or failure mark only
};

}  // namespace quenlo::pages::browse
