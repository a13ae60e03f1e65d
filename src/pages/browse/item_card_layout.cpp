/*
 * Works out what an item card looks like and where a tap on it leads, without touching a widget.
 * The card kind comes first, then the height function for that kind, and the cover text and cache
 * key depend on the item alone. The video and book variants share one rule and differ in fallback
 * letter, route names and the book kind carried along. Choosing a category route also changes the
 * item passed in.
 */
#include "pages/browse/item_card_layout.h"

#include "app/text_forms.h"
#include "app/ui/route_table.h"

#include <algorithm>

namespace quenlo::pages::browse {

namespace {

// Margins (8 + 8) and padding (5 + 5) of a row card's text box.
constexpr double kRowTextInset = 26;

}  // namespace

CardLayout titleLineCode(std::int64_t t, double r2, double r) {
    // For example, -2 is a text card of 2 lines. With r 0.7, 102 is a row card of 2 lines when r2
    // is 3, but a picture card of 2 lines when r2 is 0.5.
    if (t < 0) return {CardKind::Text, int(-t)};
    if (t > 100 && r2 > r) return {CardKind::Row, int(t - 100)};
    return {CardKind::Picture, int(t > 100 ? t - 100 : t)};
}

double pictureCardHeight(double width, double ratio, int lines, CardTextMetrics text) {
    const double cover = ratio > 0 ? width / ratio : 0;
    return cover + text.fontSize * text.lineHeight * lines + 5;
}

double textCardHeight(int lines, CardTextMetrics text) {
    return text.fontSize * text.lineHeight * (lines + 1);
}

RowCardGeometry rowCardGeometry(double width, double ratio2, double ratio, bool hasRemarks) {
    RowCardGeometry g;
    // Width 300, ratio2 3 and ratio 0.7 give height 100 and cover width 70. Of the height 74 is
    // left for text: 37 each for title and remarks, or all 74 for the title alone.
    g.height = ratio2 > 0 ? width / ratio2 : 0;
    g.coverWidth = g.height * ratio;
    const double free = std::max(0.0, g.height - kRowTextInset);
    g.titleSlot = hasRemarks ? free / 2 : free;
    g.remarksSlot = hasRemarks ? free / 2 : 0;
    return g;
}

std::optional<QString> coverPlaceholderText(const runtime::SiteItemFields& item,
                                            const QString& fallback) {
    // An absent pict and an empty one differ: absent means no text at all, empty goes on to the
    // name and then the fallback.
    if (!item.pic.isEmpty() || !item.pict) return std::nullopt;
    if (!item.pict->isEmpty()) return *item.pict;
    if (!item.name.isEmpty()) return item.name.left(1);
    return fallback;
}

std::optional<QString> videoCoverPlaceholderText(const runtime::VideoItem& item) {
    return coverPlaceholderText(item, QStringLiteral("V"));
}

std::optional<QString> bookCoverPlaceholderText(const runtime::BookItem& item) {
    return coverPlaceholderText(item, QStringLiteral("B"));
}

QString itemCoverKey(const runtime::SiteItemFields& item) {
    return runtime::siteKeyOf(item.site) + QStringLiteral("###") + item.id;
}

QString coverCacheKey(const QString& keyText) {
    return app::textMd5Hex(keyText);
}

ItemRoute categoryItemRoute(runtime::VideoItem& item) {
    // Checked before the site, so a sub-category wins even on an index site. The reset comes
    // before the copy into the route, so the opened page starts from page 0 with the page count at
    // -1.
    if (item.subCategory) {
        item.subCategory->page = 0;
        item.subCategory->pageCount = -1;
        return {QStringLiteral("/video_subcate"), *item.subCategory};
    }
    if (item.site && item.site->indexs)
        return {QStringLiteral("/video_search"),
                app::RouteArgumentMap{{QStringLiteral("wd"), item.name}}};
    return detailRoute(item);
}

ItemRoute categoryItemRoute(runtime::BookItem& item, app::BookType kind) {
    if (item.subCategory) {
        item.subCategory->page = 0;
        item.subCategory->pageCount = -1;
        return {QStringLiteral("/book_subcate"),
                app::bookRouteArgument(QStringLiteral("cate"), *item.subCategory, kind)};
    }
    // An item without a site skips the search and opens its detail.
    if (item.site && item.site->indexs) {
        app::RouteArgumentMap argument{{QStringLiteral("bkType"), kind},
                                       {QStringLiteral("wd"), item.name}};
        return {QStringLiteral("/book_search"), argument};
    }
    return detailRoute(item, kind);
}

ItemRoute detailRoute(const runtime::VideoItem& item) {
    return {QStringLiteral("/video_detail"), item};
}

ItemRoute detailRoute(const runtime::BookItem& item, app::BookType kind) {
    return {QStringLiteral("/book_detail"),
            app::bookRouteArgument(QStringLiteral("book"), item, kind)};
}

}  // namespace quenlo::pages::browse
