/*
 * Carries out the item router's requests as steps on the navigator above a page. A push first
 * converts the route's typed argument into the form its page takes, then passes that argument and
 * the route's removal test, as a stop condition, to the route-test helpers. A push picks the book
 * or video names by the route, a pop by the page's own kind.
 */
#include "pages/links/navigator_link_page.h"

#include "app/ui/route_table.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/links/route_tests.h"

#include <type_traits>

namespace quenlo::pages::links {

NavigatorLinkPage::NavigatorLinkPage(QWidget* page, std::optional<app::BookType> kind)
    : m_page(page), m_kind(kind) {}

std::any NavigatorLinkPage::routeArgumentOf(const runtime::ItemRoute& route,
                                            std::optional<app::BookType> kind) {
    return std::visit(
        [&kind](const auto& argument) -> std::any {
            using T = std::decay_t<decltype(argument)>;
            // Keys without a value are left out, not set empty: a search for "abc" without sites
            // on a Read page gives {"wd": "abc", "bkType": Read}.
            if constexpr (std::is_same_v<T, runtime::SearchRouteArgs>) {
                app::RouteArgumentMap map{{QStringLiteral("wd"), argument.keyword}};
                if (argument.sites) map.emplace(QStringLiteral("ss"), *argument.sites);
                if (kind) map.emplace(QStringLiteral("bkType"), *kind);
                return map;
            } else if constexpr (std::is_same_v<T, runtime::SiteCategory>) {
                if (kind) return app::bookRouteArgument(QStringLiteral("cate"), argument, *kind);
                return argument;
            } else if constexpr (std::is_same_v<T, runtime::BookItem>) {
                return app::bookRouteArgument(QStringLiteral("book"), argument,
                                              kind.value_or(app::BookType::Read));
            } else {
                return argument;
            }
        },
        route.argument);
}

void NavigatorLinkPage::pushRoute(const runtime::ItemRoute& route) {
    if (!m_page) return;
    const bool bookRoute = route.bookKind.has_value();
    // The route's bookKind only marks it as a book route; the kind that is sent comes from the
    // page, so without one there is nothing to send.
    if (bookRoute && !m_kind) {
        base::logError(QStringLiteral("link to %1 on a page without a book kind").arg(route.name));
        return;
    }
    // A video route pushed from a book page gets no kind, so its search map carries no "bkType".
    pushNamedRemovingUntil(m_page, route.name,
                           routeArgumentOf(route, bookRoute ? m_kind : std::nullopt),
                           stopConditionOf(route.removeWhile, bookRoute));
}

void NavigatorLinkPage::popWhile(runtime::RouteTest test) {
    if (!m_page) return;
    popRoutesUntil(m_page, stopConditionOf(test, m_kind.has_value()));
}

void NavigatorLinkPage::showToast(const QString& text) {
    if (m_page) app::showToast(text, m_page);
}

QString NavigatorLinkPage::uiText(const QString& key, const QString& fallback) const {
    return app::lookupUiText(fallback, key);
}

}  // namespace quenlo::pages::links
