#pragma once

// The item router's page over a real navigator: a detail page (or any page that follows links in
// site texts) makes one for itself and hands the router a weak handle to it. Pushes go to the
// navigator above the page in the argument forms that the route table's pages take; removals
// follow the route tests. UI worker; it holds the page weakly, so after the page has gone every
// step does nothing.

#include "app/app_enums.h"
#include "runtime/item_router.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <optional>

namespace quenlo::pages::links {

class NavigatorLinkPage : public runtime::ItemRoutePage {
public:
    // `kind`: the book page's kind, which the book routes carry as "bkType"; none on a video
    // page.
    NavigatorLinkPage(QWidget* page, std::optional<app::BookType> kind);

    // Pushes the route and removes the pages below it while its test removes them. A book route
    // asked of a page without a kind is logged and dropped. Throws as the route's page builder
    // throws (a TypeError for an argument of the wrong form).
    void pushRoute(const runtime::ItemRoute& route) override;
    void popWhile(runtime::RouteTest test) override;
    void showToast(const QString& text) override;
    QString uiText(const QString& key, const QString& fallback) const override;

    // The argument of a router push in the form its route takes: a video item or category as it
    // is, a search as {"wd", "ss"}; the book routes as maps that add "bkType" ({"book"},
    // {"cate"}, {"wd", "ss"}).
    static std::any routeArgumentOf(const runtime::ItemRoute& route,
                                    std::optional<app::BookType> kind);

private:
    QPointer<QWidget> m_page;
    std::optional<app::BookType> m_kind;
};

}  // namespace quenlo::pages::links
