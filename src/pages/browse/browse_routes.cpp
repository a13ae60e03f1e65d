#include "pages/browse/browse_routes.h"

#include "app/app_errors.h"
#include "app/ui/route_table.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/history_page.h"
#include "pages/browse/home_page.h"

namespace quenlo::pages::browse {

namespace {

// "/book_subcate" {"cate": a category, "bkType": a book kind}.
template <class T>
const T& mapMember(const std::any& argument, const char* key) {
    const auto* map = std::any_cast<app::RouteArgumentMap>(&argument);
    const auto it =
        map ? map->find(QString::fromLatin1(key)) : app::RouteArgumentMap::const_iterator();
    const T* value = map && it != map->end() ? std::any_cast<T>(&it->second) : nullptr;
    if (value == nullptr)
        throw app::TypeError(QStringLiteral("/book_subcate: \"%1\" is missing or of another type")
                                 .arg(QString::fromLatin1(key)));
    return *value;
}

QWidget* homePage(const BrowseServices& services, std::optional<app::BookType> kind) {
    HomePage* page = kind ? static_cast<HomePage*>(new BookHomePage(services, *kind))
                          : new VideoHomePage(services);
    QObject::connect(page, &HomePage::sideDrawerRequested, page, [page] {
        for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget())
            if (auto* main = qobject_cast<app::MainPage*>(w)) return main->openMenu();
    });
    return page;
}

}  // namespace

void registerBrowsePages(app::RouteTable& routes, const BrowseServices& services) {
    const BrowseServices* s = &services;
    routes.setPage("/video_history",
                   [s](QWidget*, const std::any&) { return new WatchHistoryPage(*s); });
    routes.setTypedPage<app::BookType>("/book_history",
                                       [s](QWidget*, const app::BookType& kind) -> QWidget* {
                                           return new BookshelfPage(*s, kind);
                                       });
    routes.setTypedPage<runtime::SiteCategory>(
        "/video_subcate", [s](QWidget*, const runtime::SiteCategory& category) -> QWidget* {
            return new CategoryListPage(*s, std::make_shared<runtime::SiteCategory>(category),
                                        std::nullopt);
        });
    routes.setPage("/book_subcate", [s](QWidget*, const std::any& argument) -> QWidget* {
        const auto& category = mapMember<runtime::SiteCategory>(argument, "cate");
        const auto kind = mapMember<app::BookType>(argument, "bkType");
        return new CategoryListPage(*s, std::make_shared<runtime::SiteCategory>(category), kind);
    });
}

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
