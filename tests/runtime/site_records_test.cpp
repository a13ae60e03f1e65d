#include "runtime/site_records.h"

#include "base/json.h"
#include "runtime_test_support.h"

namespace quenlo::runtime::test {
namespace {

using base::Value;
using base::ValueMap;

ValueMap mapOf(const char* json) {
    return base::parseJson(QString::fromUtf8(json)).toMap();
}

TEST(SiteItems, ParseWithTheListDefaultsAndClamps) {
    struct Case {
        const char* json;
        bool landscape;
        double ratio;
        double radius;
        bool circle;
        std::optional<QString> pict;
    };
    // List defaults: circle true, ratio -1, radius -1.
    const Case kCases[] = {
        {R"({"vod_id": 1, "vod_name": "n", "vod_pic": ""})", false, 0.7, 5, true, std::nullopt},
        {R"({"vod_id": 1, "vod_name": "n", "vod_pic": ""})", true, 1.48, 5, true, std::nullopt},
        {R"({"vod_id": 1, "vod_name": "n", "vod_pic": "", "ratio": 0.2, "radius": -3,
            "circle": 0, "vod_pict": 5})",
         false, 0.5, 0, false, QString()},
        {R"({"vod_id": 1, "vod_name": "n", "vod_pic": "", "ratio": 2, "radius": 301.5,
            "circle": "1", "vod_pict": "P"})",
         false, 2, 300, false, QString("P")},
    };
    SitePtr site = makeSite("s");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.json);
        const VideoItem item = parseVideoItem(mapOf(c.json), site, true, -1, c.landscape, -1);
        EXPECT_EQ(item.id, "1");
        EXPECT_EQ(item.ratio, c.ratio);
        EXPECT_EQ(item.radius, c.radius);
        EXPECT_EQ(item.circle, c.circle);
        EXPECT_EQ(item.pict, c.pict);
        EXPECT_EQ(item.remarks, "");
    }
    const BookItem book =
        parseBookItem(mapOf(R"({"book_name": "B", "book_pic": "p"})"), site, false, 0.9, false, 7);
    EXPECT_EQ(book.id, "");  // absent: empty, never the text "null"
    EXPECT_EQ(book.ratio, 0.9);
    try {
        parseVideoItem(mapOf(R"({"vod_id": 1, "vod_name": "n", "vod_pic": 3})"), site, false, -1,
                       false, -1);
        FAIL() << "no error";
    } catch (const SiteResultError& e) {
        EXPECT_STREQ(e.what(), "\"vod_pic\" is not a text");
    }
}

TEST(SiteItems, EqualByIdAndSiteKeyWithTheHashOfBoth) {
    SitePtr c = makeSite("c");
    SitePtr bc = makeSite("bc");
    VideoItem ab = initVideoItem("ab", "one", c);
    VideoItem a = initVideoItem("a", "two", bc);
    EXPECT_EQ(qHash(ab), qHash(a));
    EXPECT_FALSE(ab == a);
    EXPECT_TRUE(ab == initVideoItem("ab", "renamed", makeSite("c")));

    SiteCategory x;
    x.typeId = "1";
    x.site = c;
    SiteCategory y = x;
    y.name = "other";
    EXPECT_TRUE(x == y);
    y.site = bc;
    EXPECT_FALSE(x == y);
}

TEST(CategoryFilters, KeepAChoiceStillOfferedAndFallBackOtherwise) {
    const ValueMap group = mapOf(R"({"key": "year", "init": "2024",
        "value": [{"n": "All", "v": ""}, {"n": "2024", "v": "2024"}, {"n": "All", "v": "*"}]})");
    SiteCategory category;
    const CategoryFilter filter = parseCategoryFilter(category, group);
    EXPECT_EQ(filter.name, "");
    EXPECT_EQ(filter.values,
              (std::vector<std::pair<QString, QString>>{{"All", "*"}, {"2024", "2024"}}));
    EXPECT_EQ(category.selectedValues, (ValueMap{{"year", "2024"}}));

    category.selectedValues.insert("year", "*");  // the user's choice survives a refresh
    parseCategoryFilter(category, group);
    EXPECT_EQ(category.selectedValues, (ValueMap{{"year", "*"}}));

    category.selectedValues.insert("year", "1999");  // no longer offered, and no preset
    parseCategoryFilter(category, mapOf(R"({"key": "year", "value": [{"n": "A", "v": "a"}]})"));
    EXPECT_TRUE(category.selectedValues.empty());
}

TEST(CategoryFilters, CopiesTakeOneTitleLineAndNoSecondRatio) {
    SiteCategory category;
    category.name = "Old";
    category.typeId = "t";
    category.titleLines = 2;
    category.ratio2 = 1.2;
    category.cardWidth = 220;
    category.page = 4;
    category.selectedValues.insert("k", "v");
    const SiteCategory copy = copyCategoryWithName(category, "New");
    EXPECT_EQ(copy.name, "New");
    EXPECT_EQ(copy.titleLines, 1);
    EXPECT_EQ(copy.ratio2, 0);
    EXPECT_EQ(copy.cardWidth, 220);
    EXPECT_EQ(copy.page, 0);
    EXPECT_EQ(copy.pageCount, -1);
    EXPECT_EQ(copy.selectedValues, category.selectedValues);
    EXPECT_EQ(copyCategoryWithName(category).name, "Old");
}

}  // namespace
}  // namespace quenlo::runtime::test
