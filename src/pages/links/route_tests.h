#pragma once

// The route tests of link navigation and the two navigator steps they drive. A test looks at a
// route's name only (dialogs and sheets have none) and serves as the stop condition of a removal:
// routes go from the top of the stack while it is false, and the first route for which it is true
// stays. UI worker.

#include "runtime/item_router.h"
#include "toolkit/navigator.h"

#include <QString>
#include <QWidget>

#include <any>

namespace quenlo::pages::links {

// True for a named route other than "/book_detail": removes the book detail pages on top and the
// unnamed routes among them.
bool isOutsideBookDetail(const toolkit::Route& route);
// True for a route named neither "/book_detail" nor "/book_search", or unnamed.
bool isOutsideBookChain(const toolkit::Route& route);
// True for a route not named "/book_search", or unnamed.
bool isOutsideBookSearch(const toolkit::Route& route);
// The video twins, with "/video_detail" and "/video_search".
bool isOutsideVideoDetail(const toolkit::Route& route);
bool isOutsideVideoDetailChain(const toolkit::Route& route);
bool isOutsideVideoSearch(const toolkit::Route& route);

// The stop condition of the item router's test on a book or a video page.
toolkit::RoutePredicate stopConditionOf(runtime::RouteTest test, bool bookPage);

// Closes routes of the navigator above `context`, from the top, until `stop` holds for the top
// route (the navigator's last route always stays). Returns how many were closed; 0 without a
// navigator.
int popRoutesUntil(const QWidget* context, const toolkit::RoutePredicate& stop);

// Pushes the named route on the navigator above `context` and removes the routes below it while
// `stop` is false. False without a navigator.
bool pushNamedRemovingUntil(const QWidget* context, const QString& name, std::any argument,
                            const toolkit::RoutePredicate& stop);

}  // namespace quenlo::pages::links
