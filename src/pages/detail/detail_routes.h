#pragma once

// The detail pages' routes, registered by start-up.

#include "pages/detail/detail_services.h"

namespace quenlo::app {
class RouteTable;
}

namespace quenlo::pages::detail {

// Registers "/video_detail" (argument: a runtime::VideoItem) on the route table.
void registerVideoDetailPage(app::RouteTable& routes, DetailServices services);

// Registers "/book_detail" (argument: {"book": a runtime::BookItem, "bkType": an app::BookType}).
// Building the page from another argument throws base::TypeError.
void registerBookDetailPage(app::RouteTable& routes, DetailServices services);

}  // namespace quenlo::pages::detail
