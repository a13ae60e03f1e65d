#pragma once

// Registers the browse pages that open as routes of their own in the app's route table:
// "/video_subcate" (a SiteCategory), "/book_subcate" ({"cate", "bkType"}), "/video_history" and
// "/book_history" (a BookType). The services are copied into the builders and must outlive the
// table's pages. Start-up calls it once; UI worker.

#include "pages/browse/browse_services.h"

namespace quenlo::app {
class RouteTable;
}

namespace quenlo::pages::browse {

void registerBrowseRoutes(app::RouteTable& routes, const BrowseServices& services);

}  // namespace quenlo::pages::browse
