#pragma once

// How the browse pages reach the app: their builders in the route table ("/video_history",
// "/book_history", "/video_subcate", "/book_subcate") and the main page's module pages (the video
// home, the novel and comic homes; the cloud-drive module keeps the fallback page until its page
// exists). Start-up calls both once. UI worker only; the services outlive every page.

#include "app/shell/main_page.h"
#include "pages/browse/browse_services.h"

namespace quenlo::app {
class RouteTable;
}

namespace quenlo::pages::browse {

void registerBrowsePages(app::RouteTable& routes, const BrowseServices& services);

// The module pages by module position; the settings entry is left to the shell. A home page's
// "去设置" opens the main page's menu.
app::ModulePageBuilders browseModulePages(const BrowseServices& services);

}  // namespace quenlo::pages::browse
