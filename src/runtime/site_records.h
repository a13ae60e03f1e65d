#pragma once

// The records that site results become: categories with their filter groups, video and book
// items, and the readers of the result maps that build them. Pure values and functions; any
// thread, though the records normally live on the UI worker with the sites they point to.

#include "base/value.h"
#include "runtime/source_config.h"

#include <QHashFunctions>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenlo::runtime {

// A site result that does not have the shape its reader needs (a reply that is no map, a field of
// the wrong type). what() is the message in UTF-8.
class SiteResultError : public std::runtime_error {
public:
    explicit SiteResultError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Readers of result maps. The text form of a value: a text as it is, anything else its JSON text
// (1 -> "1", none -> "null").
QString textFormOf(const base::Value& value);
// The same, but "" for an absent key or a null: a missing id or name is empty, not "null".
QString presentTextForm(const base::Value& value);
// The integer under key, or fallback when absent or not an integer.
std::int64_t readIntOr(const base::ValueMap& map, const QString& key, std::int64_t fallback);
// The number under key as a real (an integer converted), or fallback for anything else.
double readNumberOr(const base::ValueMap& map, const QString& key, double fallback);
// A reply of a site function: the map itself, or a text holding the map as JSON. Throws
// SiteResultError for anything else (base::JsonParseError for a text that is not JSON).
base::ValueMap decodeReplyMap(const base::Value& reply);

// Identity hash of a record identified by two texts: the hash of their plain concatenation.
inline std::size_t identityHash(const QString& first, const QString& second) {
    return qHash(first + second);
}
inline QString siteKeyOf(const SitePtr& site) {
    return site ? site->key : QString();
}

// One filter group of a category: the user picks one of its values.
struct CategoryFilter {
    QString key;
    QString name;
    bool wrap = false;
    std::vector<std::pair<QString, QString>> values;  // shown name -> value, in the site's order

    bool operator==(const CategoryFilter&) const = default;
};

// One category of a site. Equal when the type ids and the keys of the sites are equal.
struct SiteCategory {
    QString name;
    QString typeId;
    SitePtr site;
    double cardWidth = 150;
    double ratio2 = -1;
    std::int64_t titleLines = 1;
    bool circle = false;
    double ratio = 0.7;
    double radius = -1;
    std::int64_t page = 0;
    std::int64_t pageCount = -1;  // -1: no count reported yet
    std::vector<CategoryFilter> filterGroups;
    base::ValueMap selectedValues;  // group key -> chosen value text

    bool operator==(const SiteCategory& other) const {
        return typeId == other.typeId && siteKeyOf(site) == siteKeyOf(other.site);
    }
};

// The fields that video and book items share. The detail fields are the detail pages' to add.
struct SiteItemFields {
    QString id;
    QString name;
    SitePtr site;
    QString pic;
    std::optional<QString> pict;  // cover text; none when the site gives none
    QString remarks;
    bool circle = false;
    double ratio = -1;
    double radius = -1;
    std::optional<SiteCategory> subCategory;  // an item that opens a category list
};

// Items compare by id and site key; a video item never equals a book item.
struct VideoItem : SiteItemFields {
    bool operator==(const VideoItem& other) const {
        return id == other.id && siteKeyOf(site) == siteKeyOf(other.site);
    }
};
struct BookItem : SiteItemFields {
    bool audio = false;
    bool operator==(const BookItem& other) const {
        return id == other.id && siteKeyOf(site) == siteKeyOf(other.site);
    }
};

inline std::size_t qHash(const SiteCategory& c, std::size_t = 0) {
    return identityHash(c.typeId, siteKeyOf(c.site));
}
inline std::size_t qHash(const VideoItem& i, std::size_t = 0) {
    return identityHash(i.id, siteKeyOf(i.site));
}
inline std::size_t qHash(const BookItem& i, std::size_t = 0) {
    return identityHash(i.id, siteKeyOf(i.site));
}

// A new item with id, name and site; texts empty, ratio and radius -1.
VideoItem initVideoItem(const QString& id, const QString& name, SitePtr site);
BookItem initBookItem(const QString& id, const QString& name, SitePtr site);

// An item from one map of a site result, with the list-wide defaults. Throws SiteResultError
// when "vod_pic" ("book_pic") is missing or not a text.
VideoItem parseVideoItem(const base::ValueMap& map, SitePtr site, bool defaultCircle,
                         double defaultRatio, bool landscape, double defaultRadius);
BookItem parseBookItem(const base::ValueMap& map, SitePtr site, bool defaultCircle,
                       double defaultRatio, bool landscape, double defaultRadius);

// The parser of the item kind.
template <class Item>
Item parseSiteItem(const base::ValueMap& map, SitePtr site, bool defaultCircle, double defaultRatio,
                   bool landscape, double defaultRadius) {
    if constexpr (std::is_same_v<Item, VideoItem>)
        return parseVideoItem(map, std::move(site), defaultCircle, defaultRatio, landscape,
                              defaultRadius);
    else
        return parseBookItem(map, std::move(site), defaultCircle, defaultRatio, landscape,
                             defaultRadius);
}

// Appends, in order, the items that the list does not hold yet (by item equality); whether any
// was appended.
template <class Item>
bool appendNewItems(std::vector<Item>& list, const std::vector<Item>& items) {
    bool appended = false;
    for (const Item& item : items) {
        if (std::find(list.begin(), list.end(), item) != list.end()) continue;
        list.push_back(item);
        appended = true;
    }
    return appended;
}

// Cover ratio: not above 0 gives 1.48 (landscape) or 0.7; below 0.5 gives 0.5.
double clampCardRatio(double ratio, bool landscape);
// Corner radius: -1 gives 5, other negatives 0, above 300 gives 300.
double clampCardRadius(double radius);

// The list-card layout rule on a category: width 220 (landscape) or 150 unless a positive width
// is given; ratio 1.48 or 0.7 unless a positive ratio is given, never below 0.5.
void setCardStyle(SiteCategory& category, bool landscape, double width, double lratio,
                  std::int64_t tline, bool circle, double ratio, double radius);

// A category from a class entry (or a map of the same form), or none when it gives no id or no
// name; a failure is logged at error level and gives none.
std::optional<SiteCategory> buildCategoryRecord(const base::ValueMap& entry, SitePtr site,
                                                const QString& defaultId,
                                                const QString& defaultName);
// One filter group from its map; drops a selected value that the group no longer offers and
// selects "init" when nothing is selected. Throws SiteResultError on a malformed group.
CategoryFilter parseCategoryFilter(SiteCategory& category, const base::ValueMap& group);
// Replaces the category's filter groups by the groups of the list. Throws SiteResultError on a
// malformed list or group (the category then keeps its old groups).
void setCategoryFilters(SiteCategory& category, const base::Value& groups);
// When the map has "filter", the category's groups become that list (throws as above).
void applyFilterList(SiteCategory& category, const base::ValueMap& map);

// A copy under the name (the old name when empty): same type id, site, width, circle, ratio,
// radius, groups and selected values; second ratio 0, one title line, page 0, count unknown.
SiteCategory copyCategoryWithName(const SiteCategory& category, const QString& name = {});
// The site keeps copies of the categories (without their site pointer).
void setHomeCategories(SiteSource& site, const std::vector<SiteCategory>& categories);
// The first kept category of the site with the type id, copied under the name; none when the
// site keeps none or none matches.
std::optional<SiteCategory> findSiteCategory(const SitePtr& site, const QString& typeId,
                                             const QString& name);

}  // namespace quenlo::runtime
