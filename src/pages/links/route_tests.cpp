/*
 * Adapts the item router's removal test to the navigator's stop condition, which has the opposite
 * sense: a route the test would remove gives false, and the first one it would keep gives true and
 * ends the removal. The conditions share one helper and differ only in the test and the book or
 * video flag.
 */
#include "pages/links/route_tests.h"

#include <optional>

namespace quenlo::pages::links {

using runtime::RouteTest;

namespace {

// A route's name as the item router's tests read it: none for an unnamed route.
std::optional<QString> nameOf(const toolkit::Route& route) {
    // An empty name becomes nullopt, so the router's test sees an unnamed route as having no name,
    // not as a name that matches nothing.
    if (route.name().isEmpty()) return std::nullopt;
    return route.name();
}

bool isOutside(RouteTest test, bool bookPage, const toolkit::Route& route) {
    return !runtime::routeTestRemoves(test, bookPage, nameOf(route));
}

}  // namespace

bool isOutsideBookDetail(const toolkit::Route& route) {
    return isOutside(RouteTest::ThisDetail, true, route);
}

bool isOutsideBookChain(const toolkit::Route& route) {
    return isOutside(RouteTest::DetailAndSearch, true, route);
}

bool isOutsideBookSearch(const toolkit::Route& route) {
    return isOutside(RouteTest::SearchOnly, true, route);
}

bool isOutsideVideoDetail(const toolkit::Route& route) {
    return isOutside(RouteTest::ThisDetail, false, route);
}

bool isOutsideVideoDetailChain(const toolkit::Route& route) {
    return isOutside(RouteTest::DetailAndSearch, false, route);
}

bool isOutsideVideoSearch(const toolkit::Route& route) {
    return isOutside(RouteTest::SearchOnly, false, route);
}

toolkit::RoutePredicate stopConditionOf(RouteTest test, bool bookPage) {
    // Both values are captured by copy, so the predicate stays valid after this call returns.
    return
        [test, bookPage](const toolkit::Route& route) { return isOutside(test, bookPage, route); };
}

int popRoutesUntil(const QWidget* context, const toolkit::RoutePredicate& stop) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(context);
    // 0 also comes back when the top route already meets the condition, so it does not prove that
    // the navigator is missing.
    return navigator ? navigator->popUntil(stop) : 0;
}

bool pushNamedRemovingUntil(const QWidget* context, const QString& name, std::any argument,
                            const toolkit::RoutePredicate& stop) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(context);
    if (!navigator) return false;
    navigator->pushNamedAndRemoveUntil(name, std::move(argument), stop);
    return true;
}

}  // namespace quenlo::pages::links
