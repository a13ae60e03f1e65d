#include "runtime/item_router.h"

#include "base/app_log.h"
#include "base/json.h"

#include <type_traits>

namespace quenlo::runtime {

using base::Value;
using base::ValueList;
using base::ValueMap;

namespace {

enum class LinkKind { Search, Category, Detail, Action };

struct PrefixRule {
    const char* prefix;
    LinkKind kind;
    bool currentSiteOnly;  // search links: only the current site
    RouteTest test;
};

// Tested in this order ("ssr:" is no "ss:" link: the texts differ at the third character).
constexpr PrefixRule kPrefixes[] = {
    {"ss:", LinkKind::Search, true, RouteTest::DetailAndSearch},
    {"ssr:", LinkKind::Search, true, RouteTest::SearchOnly},
    {"s:", LinkKind::Search, false, RouteTest::DetailAndSearch},
    {"sr:", LinkKind::Search, false, RouteTest::SearchOnly},
    {"c:", LinkKind::Category, false, RouteTest::DetailAndSearch},
    {"cr:", LinkKind::Category, false, RouteTest::SearchOnly},
    {"d:", LinkKind::Detail, false, RouteTest::DetailAndSearch},
    {"js:", LinkKind::Action, false, RouteTest::ThisDetail},
};

struct RouteNames {
    const char* detail;
    const char* search;
    const char* subcategory;
};
constexpr RouteNames kVideoRoutes{"/video_detail", "/video_search", "/video_subcate"};
constexpr RouteNames kBookRoutes{"/book_detail", "/book_search", "/book_subcate"};

const PrefixRule* ruleOf(const QString& target) {
    for (const PrefixRule& rule : kPrefixes)
        if (target.startsWith(QLatin1String(rule.prefix))) return &rule;
    return nullptr;
}

// The category of a "c:" or "cr:" payload: the site's kept category with that id, else one built
// from the payload. Throws when there is none.
SiteCategory categoryOfLink(const QString& payload, const SitePtr& site) {
    const Value link = base::parseJson(payload);
    if (!link.isMap()) throw SiteResultError(QStringLiteral("cate parse error!"));
    const ValueMap& map = link.toMap();
    const QString id = textFormOf(map.at(QStringLiteral("id")));
    const Value* name = map.find(QStringLiteral("name"));
    std::optional<SiteCategory> category =
        findSiteCategory(site, id, name ? textFormOf(*name) : QString());
    if (!category) category = buildCategoryRecord(map, site, QString(), QString());
    if (!category) throw SiteResultError(QStringLiteral("cate parse error!"));
    applyFilterList(*category, map);
    return *category;
}

template <class Item>
Item newItem(const QString& id, const SitePtr& site) {
    if constexpr (std::is_same_v<Item, VideoItem>)
        return initVideoItem(id, QString(), site);
    else
        return initBookItem(id, QString(), site);
}

// The push of a search, category or detail link. Throws for a category it cannot build.
template <class Item>
ItemRoute routeOfLink(const PrefixRule& rule, const QString& rest, const Item& current,
                      const std::optional<Value>& kind) {
    const RouteNames& names = kind ? kBookRoutes : kVideoRoutes;
    ItemRoute route;
    route.removeWhile = rule.test;
    route.bookKind = kind;
    switch (rule.kind) {
        case LinkKind::Search: {
            SearchRouteArgs args;
            args.keyword = rest;
            if (rule.currentSiteOnly) args.sites = QStringList{siteKeyOf(current.site)};
            route.name = QString::fromLatin1(names.search);
            route.argument = std::move(args);
            break;
        }
        case LinkKind::Category:
            route.name = QString::fromLatin1(names.subcategory);
            route.argument = categoryOfLink(rest, current.site);
            break;
        case LinkKind::Detail:
            route.name = QString::fromLatin1(names.detail);
            route.argument = newItem<Item>(rest, current.site);
            break;
        case LinkKind::Action:  // no push of its own: the caller runs the action
            break;
    }
    return route;
}

ValueList actionArgs(const QString& argument) {
    return ValueList{argument};
}

// func and args of a "js:" payload; none when it is no JSON object.
std::optional<std::pair<QString, QString>> actionOfLink(const QString& payload) {
    try {
        const Value link = base::parseJson(payload);
        if (!link.isMap()) return std::nullopt;
        return std::pair{link[QStringLiteral("func")].textOr(QString()),
                         link[QStringLiteral("args")].textOr(QString())};
    } catch (...) {
        base::logError(QStringLiteral("js link: ") + base::describeCurrentException());
        return std::nullopt;
    }
}

template <class Item>
QCoro::Task<void> routeItemId(SiteCall call, std::weak_ptr<ItemRoutePage> weak, Item current,
                              std::optional<Value> kind, QString target) {
    const PrefixRule* rule = ruleOf(target);
    if (!rule) co_return;
    const QString rest = target.mid(qsizetype(qstrlen(rule->prefix)));
    if (rule->kind != LinkKind::Action) {
        const auto page = weak.lock();
        if (!page) co_return;
        try {
            page->pushRoute(routeOfLink(*rule, rest, current, kind));
        } catch (...) {
            base::logError(base::describeCurrentException());
            page->showToast(page->uiText(QStringLiteral("jumpError"), QStringLiteral("跳转出错")));
        }
        co_return;
    }
    const auto action = actionOfLink(rest);
    if (!action) co_return;
    const QString reply =
        co_await callSiteAction(call, current.site, action->first, action->second);
    const auto page = weak.lock();
    if (!page) co_return;  // the page closed while the site answered
    if (reply == QLatin1String("reload")) {
        ItemRoute route;
        route.name = QString::fromLatin1(kind ? kBookRoutes.detail : kVideoRoutes.detail);
        route.removeWhile = RouteTest::ThisDetail;
        route.argument = current;
        route.bookKind = kind;
        page->pushRoute(route);
    } else if (reply == QLatin1String("close")) {
        page->popWhile(RouteTest::ThisDetail);
    }
}

}  // namespace

bool routeTestRemoves(RouteTest test, bool bookPage, const std::optional<QString>& routeName) {
    const RouteNames& names = bookPage ? kBookRoutes : kVideoRoutes;
    const bool detail = routeName == QLatin1String(names.detail);
    const bool search = routeName == QLatin1String(names.search);
    switch (test) {
        case RouteTest::DetailAndSearch:
            return detail || search;
        case RouteTest::SearchOnly:
            return search;
        case RouteTest::ThisDetail:
            return detail || !routeName;
    }
    return false;
}

QCoro::Task<QString> callSiteAction(SiteCall call, SitePtr site, QString functionName,
                                    QString argument) {
    if (functionName.trimmed().isEmpty()) co_return QString();
    try {
        const std::optional<Value> reply = co_await call(site, functionName, actionArgs(argument));
        if (!reply) co_return QString();
        if (!reply->isText())
            throw SiteResultError(
                QStringLiteral("the reply of %1 is not a text").arg(functionName));
        co_return reply->toText();
    } catch (...) {
        base::logError(base::describeCurrentException());
        co_return QString();
    }
}

QCoro::Task<void> routeVideoItemId(SiteCall call, std::weak_ptr<ItemRoutePage> page,
                                   VideoItem current, QString target) {
    return routeItemId<VideoItem>(std::move(call), std::move(page), std::move(current),
                                  std::nullopt, std::move(target));
}

QCoro::Task<void> routeBookItemId(SiteCall call, std::weak_ptr<ItemRoutePage> page,
                                  BookItem current, Value kind, QString target) {
    return routeItemId<BookItem>(std::move(call), std::move(page), std::move(current),
                                 std::move(kind), std::move(target));
}

}  // namespace quenlo::runtime
