#pragma once

// The item-id router: the link-tap callback of the marked-up texts on the video and book detail
// pages. A link target carries a prefix that says what to do: search, open a category, open
// another item's detail, or call a function of the site's script. The router decides; the page
// (ItemRoutePage) moves its navigator. UI worker only.

#include "base/value.h"
#include "runtime/site_call.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace quenlo::runtime {

// Which pages a push removes from the top of the stack before it pushes its route.
enum class RouteTest {
    DetailAndSearch,  // while the top page is a detail or a search page
    SearchOnly,       // while the top page is a search page (over a detail: a plain push)
    ThisDetail,       // while the top page is a detail page or has no route name
};

// Whether the test removes a page with that route name (none: a page without one). The book
// routes stand in for the video ones on a book page.
bool routeTestRemoves(RouteTest test, bool bookPage, const std::optional<QString>& routeName);

struct SearchRouteArgs {
    QString keyword;                   // "wd"
    std::optional<QStringList> sites;  // "ss": search only these site keys
};

// One push of the router: the named route, its argument, and the book page's content kind
// ("bkType"), which the book routes carry beside their argument.
struct ItemRoute {
    QString name;
    RouteTest removeWhile = RouteTest::DetailAndSearch;
    std::variant<SearchRouteArgs, SiteCategory, VideoItem, BookItem> argument;
    std::optional<base::Value> bookKind;
};

// The detail page as the router sees it. The router holds it weakly: once the page is gone, a
// late answer changes nothing.
class ItemRoutePage {
public:
    virtual ~ItemRoutePage() = default;
    // Removes pages from the top while route.removeWhile holds, then pushes the route.
    virtual void pushRoute(const ItemRoute& route) = 0;
    // Closes pages from the top while the test holds.
    virtual void popWhile(RouteTest test) = 0;
    virtual void showToast(const QString& text) = 0;
    // The UI text of the key, or the fallback.
    virtual QString uiText(const QString& key, const QString& fallback) const = 0;
};

// Calls the site function with one text argument and gives its text reply; "" when the name is
// blank, the script does not load, the call fails or the reply is not a text (logged).
QCoro::Task<QString> callSiteAction(SiteCall call, SitePtr site, QString functionName,
                                    QString argument);

// Acts on one link target on a video detail page showing `current`. A target without a known
// prefix does nothing; a category link that cannot be opened shows the "jumpError" toast.
QCoro::Task<void> routeVideoItemId(SiteCall call, std::weak_ptr<ItemRoutePage> page,
                                   VideoItem current, QString target);
// The same on a book detail page of the content kind `kind`.
QCoro::Task<void> routeBookItemId(SiteCall call, std::weak_ptr<ItemRoutePage> page,
                                  BookItem current, base::Value kind, QString target);

}  // namespace quenlo::runtime
