#include "pages/detail/detail_routes.h"

#include "app/ui/route_table.h"
#include "pages/detail/video_detail_page.h"

namespace quenlo::pages::detail {

void registerVideoDetailPage(app::RouteTable& routes, DetailServices services) {
    routes.setTypedPage<runtime::VideoItem>(
        "/video_detail",
        [services = std::move(services)](QWidget*, const runtime::VideoItem& item) -> QWidget* {
            return new VideoDetailPage(services, item);
        });
}

}  // namespace quenlo::pages::detail
