#include "runtime/site_records.h"

#include "base/app_log.h"
#include "base/json.h"

#include <algorithm>

namespace quenlo::runtime {

using base::Value;
using base::ValueMap;

QString textFormOf(const Value& value) {
    return value.isText() ? value.toText() : base::toJsonText(value);
}

QString presentTextForm(const Value& value) {
    return value.isNone() ? QString() : textFormOf(value);
}

std::int64_t readIntOr(const ValueMap& map, const QString& key, std::int64_t fallback) {
    return map.at(key).intOr(fallback);
}

double readNumberOr(const ValueMap& map, const QString& key, double fallback) {
    return map.at(key).numberOr(fallback);
}

ValueMap decodeReplyMap(const Value& reply) {
    if (reply.isMap()) return reply.toMap();
    if (reply.isText()) {
        const Value parsed = base::parseJson(reply.toText());
        if (parsed.isMap()) return parsed.toMap();
        throw SiteResultError(QStringLiteral("the reply text does not hold a map"));
    }
    throw SiteResultError(QStringLiteral("the reply is neither a map nor a text"));
}

namespace {

struct ItemKeys {
    const char* id;
    const char* name;
    const char* pic;
    const char* pict;
    const char* remarks;
};
constexpr ItemKeys kVideoKeys{"vod_id", "vod_name", "vod_pic", "vod_pict", "vod_remarks"};
constexpr ItemKeys kBookKeys{"book_id", "book_name", "book_pic", "book_pict", "book_remarks"};

void fillItem(SiteItemFields& item, const ItemKeys& keys, const ValueMap& map, SitePtr site,
              bool defaultCircle, double defaultRatio, bool landscape, double defaultRadius) {
    item.id = presentTextForm(map.at(QString::fromLatin1(keys.id)));
    item.name = presentTextForm(map.at(QString::fromLatin1(keys.name)));
    item.site = std::move(site);
    const Value& pic = map.at(QString::fromLatin1(keys.pic));
    if (!pic.isText()) throw SiteResultError(QStringLiteral("\"%1\" is not a text").arg(keys.pic));
    item.pic = pic.toText();
    if (const Value* pict = map.find(QString::fromLatin1(keys.pict)))
        item.pict = pict->textOr(QString());
    item.remarks = map.at(QString::fromLatin1(keys.remarks)).textOr(QString());
    const Value* circle = map.find(QStringLiteral("circle"));
    item.circle = circle ? circle->intOr(0) == 1 : defaultCircle;
    item.ratio =
        clampCardRatio(readNumberOr(map, QStringLiteral("ratio"), defaultRatio), landscape);
    item.radius = clampCardRadius(readNumberOr(map, QStringLiteral("radius"), defaultRadius));
}

template <class Item>
Item makeItem(const QString& id, const QString& name, SitePtr site) {
    Item item;
    item.id = id;
    item.name = name;
    item.site = std::move(site);
    return item;
}

template <class Item>
Item parseItem(const ItemKeys& keys, const ValueMap& map, SitePtr site, bool defaultCircle,
               double defaultRatio, bool landscape, double defaultRadius) {
    Item item;
    fillItem(item, keys, map, std::move(site), defaultCircle, defaultRatio, landscape,
             defaultRadius);
    return item;
}

}  // namespace

VideoItem initVideoItem(const QString& id, const QString& name, SitePtr site) {
    return makeItem<VideoItem>(id, name, std::move(site));
}

BookItem initBookItem(const QString& id, const QString& name, SitePtr site) {
    return makeItem<BookItem>(id, name, std::move(site));
}

VideoItem parseVideoItem(const ValueMap& map, SitePtr site, bool defaultCircle, double defaultRatio,
                         bool landscape, double defaultRadius) {
    return parseItem<VideoItem>(kVideoKeys, map, std::move(site), defaultCircle, defaultRatio,
                                landscape, defaultRadius);
}

BookItem parseBookItem(const ValueMap& map, SitePtr site, bool defaultCircle, double defaultRatio,
                       bool landscape, double defaultRadius) {
    return parseItem<BookItem>(kBookKeys, map, std::move(site), defaultCircle, defaultRatio,
                               landscape, defaultRadius);
}

double clampCardRatio(double ratio, bool landscape) {
    if (ratio <= 0) return landscape ? 1.48 : 0.7;
    return ratio < 0.5 ? 0.5 : ratio;
}

double clampCardRadius(double radius) {
    if (radius == -1) return 5;
    if (radius < 0) return 0;
    return radius > 300 ? 300 : radius;
}

void setCardStyle(SiteCategory& category, bool landscape, double width, double lratio,
                  std::int64_t tline, bool circle, double ratio, double radius) {
    category.cardWidth = width > 0 ? width : (landscape ? 220 : 150);
    category.ratio2 = lratio;
    category.titleLines = tline;
    category.circle = circle;
    const double shown = ratio > 0 ? ratio : (landscape ? 1.48 : 0.7);
    category.ratio = shown < 0.5 ? 0.5 : shown;
    category.radius = radius;
}

std::optional<SiteCategory> buildCategoryRecord(const ValueMap& entry, SitePtr site,
                                                const QString& defaultId,
                                                const QString& defaultName) {
    try {
        const auto textOf = [&](const char* first, const char* second, const QString& fallback) {
            if (const Value* v = entry.find(QString::fromLatin1(first))) return textFormOf(*v);
            if (const Value* v = entry.find(QString::fromLatin1(second))) return textFormOf(*v);
            return fallback;
        };
        SiteCategory category;
        category.typeId = textOf("type_id", "id", defaultId);
        category.name = textOf("type_name", "name", defaultName);
        if (category.typeId.isEmpty() || category.name.isEmpty()) return std::nullopt;
        category.site = std::move(site);
        setCardStyle(category, readIntOr(entry, QStringLiteral("land"), 0) == 1,
                     readNumberOr(entry, QStringLiteral("width"), -1.0),
                     readNumberOr(entry, QStringLiteral("lratio"), -1.0),
                     readIntOr(entry, QStringLiteral("tline"), 1),
                     readIntOr(entry, QStringLiteral("circle"), 0) == 1,
                     readNumberOr(entry, QStringLiteral("ratio"), -1.0),
                     readNumberOr(entry, QStringLiteral("radius"), -1.0));
        return category;
    } catch (...) {
        base::logError(base::describeCurrentException());
        return std::nullopt;
    }
}

CategoryFilter parseCategoryFilter(SiteCategory& category, const ValueMap& group) {
    const Value& key = group.at(QStringLiteral("key"));
    const Value& choices = group.at(QStringLiteral("value"));
    if (!key.isText()) throw SiteResultError(QStringLiteral("filter \"key\" is not a text"));
    if (!choices.isList()) throw SiteResultError(QStringLiteral("filter \"value\" is not a list"));
    CategoryFilter filter;
    filter.key = key.toText();
    filter.name = presentTextForm(group.at(QStringLiteral("name")));
    filter.wrap = group.at(QStringLiteral("wrap")).intOr(0) == 1;
    for (const Value& choice : choices.toList()) {
        const Value& n = choice[QStringLiteral("n")];
        const Value& v = choice[QStringLiteral("v")];
        if (!n.isText() || !v.isText())
            throw SiteResultError(QStringLiteral("filter choice without a text \"n\" and \"v\""));
        auto same = std::find_if(filter.values.begin(), filter.values.end(),
                                 [&](const auto& e) { return e.first == n.toText(); });
        if (same != filter.values.end())
            same->second = v.toText();
        else
            filter.values.emplace_back(n.toText(), v.toText());
    }
    if (const Value* chosen = category.selectedValues.find(filter.key)) {
        const bool offered = std::any_of(filter.values.begin(), filter.values.end(),
                                         [&](const auto& e) { return Value(e.second) == *chosen; });
        if (!offered) category.selectedValues.remove(filter.key);
    }
    if (!category.selectedValues.contains(filter.key)) {
        if (const Value* init = group.find(QStringLiteral("init")))
            category.selectedValues.insert(filter.key, init->textOr(QString()));
    }
    return filter;
}

void setCategoryFilters(SiteCategory& category, const Value& groups) {
    if (!groups.isList()) throw SiteResultError(QStringLiteral("the filter groups are no list"));
    SiteCategory work = category;  // the selected values change only when every group parses
    std::vector<CategoryFilter> parsed;
    for (const Value& group : groups.toList()) {
        if (!group.isMap()) throw SiteResultError(QStringLiteral("a filter group is no map"));
        parsed.push_back(parseCategoryFilter(work, group.toMap()));
    }
    category.selectedValues = std::move(work.selectedValues);
    category.filterGroups = std::move(parsed);
}

void applyFilterList(SiteCategory& category, const ValueMap& map) {
    if (const Value* filter = map.find(QStringLiteral("filter")))
        setCategoryFilters(category, *filter);
}

SiteCategory copyCategoryWithName(const SiteCategory& category, const QString& name) {
    SiteCategory copy;
    copy.name = name.isEmpty() ? category.name : name;
    copy.typeId = category.typeId;
    copy.site = category.site;
    copy.cardWidth = category.cardWidth;
    copy.circle = category.circle;
    copy.ratio = category.ratio;
    copy.radius = category.radius;
    copy.filterGroups = category.filterGroups;
    copy.selectedValues = category.selectedValues;
    copy.ratio2 = 0;
    copy.titleLines = 1;
    return copy;
}

void setHomeCategories(SiteSource& site, const std::vector<SiteCategory>& categories) {
    std::vector<SiteCategory> kept;
    kept.reserve(categories.size());
    for (const SiteCategory& c : categories) {
        kept.push_back(copyCategoryWithName(c));
        kept.back().site.reset();
    }
    site.homeCategories = std::make_shared<const std::vector<SiteCategory>>(std::move(kept));
}

std::optional<SiteCategory> findSiteCategory(const SitePtr& site, const QString& typeId,
                                             const QString& name) {
    if (!site || !site->homeCategories) return std::nullopt;
    for (const SiteCategory& c : *site->homeCategories) {
        if (c.typeId != typeId) continue;
        SiteCategory copy = copyCategoryWithName(c, name);
        copy.site = site;
        return copy;
    }
    return std::nullopt;
}

}  // namespace quenlo::runtime
