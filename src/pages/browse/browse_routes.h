#pragma once

// How the browse pages reach the app: their builders in the route table ("/video_subcate" (a
// SiteCategory), "/book_subcate" ({"cate", "bkType"}), "/video_history" and "/book_history" (a
// BookType)) and the main page's module pages (the video home, the novel and comic homes; the
// cloud-drive module's page is start-up's). Start-up calls both once. UI worker only; the
// builders read the services when they build a page, so the services (which start-up completes
// later with the picture loader) and what they refer to must outlive every page.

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

// Opens the menu of the main page that `page` is placed in (nothing outside one): what a module
// page's "去设置" does.
void openMainPageMenu(QWidget* page);

}  // namespace quenlo::pages::browse
