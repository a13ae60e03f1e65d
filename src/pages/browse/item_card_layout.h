#pragma once

// The geometry and texts of item cards, from the layout values of their list and the item's
// hints: which of the three cards an item gets, how tall it is, where its parts go, what its
// cover says without a picture, and what a tap opens. Pure functions; UI worker.

#include "app/app_enums.h"
#include "runtime/site_records.h"

#include <QString>

#include <any>
#include <optional>

namespace quenlo::pages::browse {

enum class CardKind { Picture, Row, Text };

struct CardLayout {
    CardKind kind = CardKind::Picture;
    int titleLines = 1;
    bool operator==(const CardLayout&) const = default;
};

// From the list's title line value t, its second ratio r2 and the item's ratio r: t < 0 a text
// card of -t lines; t > 100 and r2 > r a row card of t - 100 lines; else a picture card of t (or
// t - 100) lines.
CardLayout titleLineCode(std::int64_t t, double r2, double r);

// The title style's font size F and line-height factor L, which set card heights.
struct CardTextMetrics {
    double fontSize = 14;
    double lineHeight = 1.4;
};

// Picture card: a cover of width / ratio over a title box of F x L x n + 5.
double pictureCardHeight(double width, double ratio, int lines, CardTextMetrics text);
// Text card: F x L x (n + 1).
double textCardHeight(int lines, CardTextMetrics text);

// Row card of width B: height H = B / r2, cover width H x r, and the title and remarks slots of
// the text box, which loses 26 to its margins and padding. A card lower than 26 gets slots of
// 0, never negative ones.
struct RowCardGeometry {
    double height = 0;
    double coverWidth = 0;
    double titleSlot = 0;
    double remarksSlot = 0;  // 0 without remarks
};
RowCardGeometry rowCardGeometry(double width, double ratio2, double ratio, bool hasRemarks);

// The text a cover shows without a picture: none when pic is set or pict is absent; else pict;
// else the first character of the name; else `fallback` ("V" for videos, "B" for books).
std::optional<QString> coverPlaceholderText(const runtime::SiteItemFields& item,
                                            const QString& fallback);
std::optional<QString> videoCoverPlaceholderText(const runtime::VideoItem& item);
std::optional<QString> bookCoverPlaceholderText(const runtime::BookItem& item);

// Site key, "###", id: the name of the item's cover picture.
QString itemCoverKey(const runtime::SiteItemFields& item);
// The lower-case hexadecimal MD5 of the key text's UTF-8 bytes: the picture cache key.
QString coverCacheKey(const QString& keyText);

// A route to push and its argument.
struct ItemRoute {
    QString name;
    std::any argument;
};

// The tap of a category card: an item with a sub-category opens that category from page 1, an
// item of an index site opens the search with its name, any other its detail. The sub-category
// is reset in the item itself. No kind: video routes.
ItemRoute categoryItemRoute(runtime::VideoItem& item);
ItemRoute categoryItemRoute(runtime::BookItem& item, app::BookType kind);
// The detail route of an item.
ItemRoute detailRoute(const runtime::VideoItem& item);
ItemRoute detailRoute(const runtime::BookItem& item, app::BookType kind);

}  // namespace quenlo::pages::browse
