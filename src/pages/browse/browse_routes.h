#pragma once

// How the browse pages reach the app: their builders in the route table ("/video_subcate" (a
// SiteCategory), "/book_subcate" ({"cate", "bkType"}), "/video_history" and "/book_history" (a
// BookType)) and the main page's module pages (the video home, the novel and comic homes; the
// cloud-drive module keeps the fallback page until its page exists). Start-up calls both once.
// UI worker only; the services are copied into the builders and what they refer to outlives every
// page.

#include "app/shell/main_page.h"
#include "pages/browse/browse_services.h"

namespace quenlo::app {
class RouteTable;
}

namespace quenlo::pages::browse {

void registerBrowseRoutes(app::RouteTable& routes, const BrowseServices& services);

// The module pages by module position; the settings entry is left to the shell. A home page's
// "去设置" opens the main page's menu.
app::ModulePageBuilders browseModulePages(const BrowseServices& services);

}  // namespace quenlo::pages::browse
