/*
 * Carries out route moves on the navigator above a page. A request from the router has its
 * argument packed into the form the target page reads, then pages are popped by the route test and
 * the new one is pushed. The navigator is looked up for each move, so a context that has gone or
 * has no navigator makes the move do nothing.
 */
#include "pages/detail/detail_navigation.h"

#include "app/ui/route_table.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"

namespace quenlo::pages::detail {

namespace {

// A missing route and an unnamed one both give no name, so the test never gets an empty string as
// a name.
std::optional<QString> nameOf(const toolkit::Route* route) {
    if (!route || route->name().isEmpty()) return std::nullopt;
    return route->name();
}

// The return type is spelled out because the branches return different types. A search gets "ss"
// only when sites were given, a book travels with its kind, and other arguments pass through
// unwrapped.
std::any argumentOf(const runtime::ItemRoute& route) {
    return std::visit(
        [&](const auto& argument) -> std::any {
            using T = std::decay_t<decltype(argument)>;
            if constexpr (std::is_same_v<T, runtime::SearchRouteArgs>) {
                app::RouteArgumentMap map{{QStringLiteral("wd"), argument.keyword}};
                if (argument.sites) map[QStringLiteral("ss")] = *argument.sites;
                return map;
            } else if constexpr (std::is_same_v<T, runtime::BookItem>) {
                return app::RouteArgumentMap{{QStringLiteral("book"), argument},
                                             {QStringLiteral("bkType"), route.bookKind}};
            } else {
                return argument;
            }
        },
        route.argument);
}

}  // namespace

void pushRemovingWhile(toolkit::Navigator& navigator, runtime::RouteTest test, const QString& name,
                       std::any argument) {
    // The current route is read again after each pop. With pages A, B, C and a test that removes B
    // and C, the new page lands on A; canPop() keeps the bottom page even when the test would
    // remove it.
    while (navigator.canPop() &&
           runtime::routeTestRemoves(test, false, nameOf(navigator.currentRoute())))
        navigator.pop();
    navigator.pushNamed(name, std::move(argument));
}

void NavigatorRoutePage::pushRoute(const runtime::ItemRoute& route) {
    toolkit::Navigator* navigator = m_context ? toolkit::Navigator::of(m_context) : nullptr;
    if (!navigator) return;
    pushRemovingWhile(*navigator, route.removeWhile, route.name, argumentOf(route));
}

// The same popping as in pushRemovingWhile(), but with no push after it.
void NavigatorRoutePage::popWhile(runtime::RouteTest test) {
    toolkit::Navigator* navigator = m_context ? toolkit::Navigator::of(m_context) : nullptr;
    if (!navigator) return;
    while (navigator->canPop() &&
           runtime::routeTestRemoves(test, false, nameOf(navigator->currentRoute())))
        navigator->pop();
}

void NavigatorRoutePage::showToast(const QString& text) {
    if (m_context) app::showToast(text, m_context);
}

QString NavigatorRoutePage::uiText(const QString& key, const QString& fallback) const {
    return app::lookupUiText(fallback, key);
}

}  // namespace quenlo::pages::detail
