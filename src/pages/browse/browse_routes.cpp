#include "pages/browse/browse_routes.h"

#include "app/ui/route_table.h"
#include "pages/browse/history_page.h"
#include "pages/browse/sub_category_page.h"

namespace quenlo::pages::browse {

void registerBrowseRoutes(app::RouteTable& routes, const BrowseServices& services) {
    routes.setTypedPage<runtime::SiteCategory>(
        "/video_subcate", [services](QWidget*, const runtime::SiteCategory& category) {
            return new VideoSubCategoryPage(services, category);
        });
    routes.setPage("/book_subcate", [services](QWidget*, const std::any& argument) {
        auto [category, kind] = BookCategoryPage::argumentsOf(argument);
        return new BookCategoryPage(services, std::move(category), kind);
    });
    routes.setPage("/video_history", [services](QWidget*, const std::any&) {
        return new WatchHistoryPage(services);
    });
    routes.setTypedPage<app::BookType>("/book_history",
                                       [services](QWidget*, const app::BookType& kind) {
                                           return new BookshelfPage(services, kind);
                                       });
}

}  // namespace quenlo::pages::browse
