/*
 * Registers builders that make the browse pages on demand, for named routes and for the main
 * page's module tabs. Each builder holds a pointer to the one services object and passes what it
 * points to when a page is made. Home pages get one more link: their side-drawer request climbs
 * the widget tree to the main page and opens its menu.
 */
#include "pages/browse/browse_routes.h"

#include "app/ui/route_table.h"
#include "pages/browse/history_page.h"
#include "pages/browse/home_page.h"
#include "pages/browse/sub_category_page.h"

namespace quenlo::pages::browse {

namespace {

QWidget* homePage(const BrowseServices& services, std::optional<app::BookType> kind) {
    // The cast gives both branches the common type HomePage*, which the conditional operator
    // needs. A missing kind means the video home.
    HomePage* page = kind ? static_cast<HomePage*>(new BookHomePage(services, *kind))
                          : new VideoHomePage(services);
    QObject::connect(page, &HomePage::sideDrawerRequested, page,
                     [page] { openMainPageMenu(page); });
    return page;
}

}  // namespace

// Climbs from the page's parent and stops at the nearest MainPage. The search runs at each
// request, so the page need not be placed yet when it is built.
void openMainPageMenu(QWidget* page) {
    for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* main = qobject_cast<app::MainPage*>(w)) return main->openMenu();
}

void registerBrowseRoutes(app::RouteTable& routes, const BrowseServices& services) {
    // Read when a page is built: start-up completes the services (the picture loader) later.
    const BrowseServices* s = &services;
    routes.setTypedPage<runtime::SiteCategory>(
        "/video_subcate", [s](QWidget*, const runtime::SiteCategory& category) {
            return new VideoSubCategoryPage(*s, category);
        });
    // This route takes its argument untyped, since it carries two values: argumentsOf unpacks the
    // category and the book kind from it.
    routes.setPage("/book_subcate", [s](QWidget*, const std::any& argument) {
        auto [category, kind] = BookCategoryPage::argumentsOf(argument);
        return new BookCategoryPage(*s, std::move(category), kind);
    });
    routes.setPage("/video_history",
                   [s](QWidget*, const std::any&) { return new WatchHistoryPage(*s); });
    routes.setTypedPage<app::BookType>("/book_history", [s](QWidget*, const app::BookType& kind) {
        return new BookshelfPage(*s, kind);
    });
}

// The tab index of a module is its place in the result. Positions not assigned here stay as
// ModulePageBuilders makes them.
app::ModulePageBuilders browseModulePages(const BrowseServices& services) {
    const BrowseServices* s = &services;
    app::ModulePageBuilders builders;
    builders[std::size_t(app::moduleTabIndex(app::ModuleName::Video))] = [s] {
        return homePage(*s, std::nullopt);
    };
    builders[std::size_t(app::moduleTabIndex(app::ModuleName::Read))] = [s] {
        return homePage(*s, app::BookType::Read);
    };
    builders[std::size_t(app::moduleTabIndex(app::ModuleName::Comic))] = [s] {
        return homePage(*s, app::BookType::Comic);
    };
    return builders;
}

}  // namespace quenlo::pages::browse
