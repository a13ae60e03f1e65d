/*
 * Connects two route names to builders that create a detail page from the route's argument. Each
 * builder keeps its own copy of the services for as long as the route is registered and uses it
 * for every page it makes.
 */
#include "pages/detail/detail_routes.h"

#include "app/ui/route_table.h"
#include "base/errors.h"
#include "pages/detail/book_detail_page.h"
#include "pages/detail/video_detail_page.h"

namespace quenlo::pages::detail {

void registerVideoDetailPage(app::RouteTable& routes, DetailServices services) {
    routes.setTypedPage<runtime::VideoItem>(
        "/video_detail",
        [services = std::move(services)](QWidget*, const runtime::VideoItem& item) -> QWidget* {
            return new VideoDetailPage(services, item);
        });
}

void registerBookDetailPage(app::RouteTable& routes, DetailServices services) {
    routes.setPage(
        "/book_detail",
        [services = std::move(services)](QWidget*, const std::any& argument) -> QWidget* {
            // The pointer form of any_cast gives null for another type instead of throwing, and it
            // converts nothing: a "bkType" stored as a plain int leaves kind null and ends in the
            // TypeError below. The pointers found here point into the argument, so they are used
            // only during this call.
            const auto* map = std::any_cast<app::RouteArgumentMap>(&argument);
            const runtime::BookItem* book = nullptr;
            const app::BookType* kind = nullptr;
            if (map) {
                const auto b = map->find(QStringLiteral("book"));
                const auto k = map->find(QStringLiteral("bkType"));
                if (b != map->end()) book = std::any_cast<runtime::BookItem>(&b->second);
                if (k != map->end()) kind = std::any_cast<app::BookType>(&k->second);
            }
            if (!book || !kind)
                throw base::TypeError(
                    QStringLiteral("route /book_detail: the argument is not a map with a book "
                                   "under \"book\" and its kind under \"bkType\""));
            return new BookDetailPage(services, *book, *kind);
        });
}

}  // namespace quenlo::pages::detail
