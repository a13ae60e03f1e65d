/*
 * Checks item cards in two layers: the functions that choose a card's kind, height, placeholder
 * text, cache key and tap route, and the ItemCard widget that shows the result. The layout tests
 * work on plain values with numbers that can be checked by hand. The cover tests use
 * MemoryPictures, which hands over its image before the request returns, so they need no waiting.
 * A card keeps its cover and its painted face apart: a new cover, a palette change or a release
 * drops the face, and the next paint builds it again.
 */
#include "app/ui/route_table.h"
#include "browse_test_support.h"
#include "pages/browse/item_card.h"
#include "toolkit/paged_list_view.h"

#include <QCryptographicHash>
#include <QTest>

#include <cmath>

namespace quenlo::pages::browse::test {
namespace {

// In these cases a negative t gives a text card, with -2 meaning two lines. 102 also means two
// lines, but gives a row card if r2 is greater than r and a picture card otherwise. A plain 1
// stays a picture card even with r2 at 3.
TEST(ItemCardLayout, TheTitleLineValueChoosesTheCard) {
    struct Case {
        std::int64_t t;
        double r2;
        double r;
        CardLayout expected;
    };
    const Case cases[] = {
        {-2, -1, 0.7, {CardKind::Text, 2}},
        {102, 2.5, 0.7, {CardKind::Row, 2}},
        {102, -1, 0.7, {CardKind::Picture, 2}},
        {102, 0.7, 0.7, {CardKind::Picture, 2}},  // r2 must be strictly greater
        {1, 3, 0.7, {CardKind::Picture, 1}},
        {0, -1, 0.7, {CardKind::Picture, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleLineCode(c.t, c.r2, c.r), c.expected) << c.t << " " << c.r2;
}

TEST(ItemCardLayout, HeightsFollowTheLayoutValuesNotTheTitle) {
    const CardTextMetrics text{10, 1.5};
    EXPECT_DOUBLE_EQ(textCardHeight(2, text), 45);                // 3 x F x L
    // The cover is 140 / 0.7 = 200 high, one title line adds 10 x 1.5 = 15, and 5 is added below
    // that.
    EXPECT_DOUBLE_EQ(pictureCardHeight(140, 0.7, 1, text), 220);  // 200 + 15 + 5
    // The height is 250 / 2.5 = 100 and the cover is 100 x 0.7 = 70 wide. Taking 26 from the
    // height leaves 74, which title and remarks share as 37 each; without remarks the title gets
    // the whole 74.
    const RowCardGeometry row = rowCardGeometry(250, 2.5, 0.7, true);
    EXPECT_DOUBLE_EQ(row.height, 100);
    EXPECT_DOUBLE_EQ(row.coverWidth, 70);
    EXPECT_DOUBLE_EQ(row.titleSlot, 37);
    EXPECT_DOUBLE_EQ(row.remarksSlot, 37);
    EXPECT_DOUBLE_EQ(rowCardGeometry(250, 2.5, 0.7, false).titleSlot, 74);
    // A card lower than its 26 px of margins and padding: empty slots, never negative ones.
    const RowCardGeometry low = rowCardGeometry(40, 2, 0.7, true);
    // The card is 40 / 2 = 20 high, so 20 - 26 would give -6 without the lower bound of zero.
    EXPECT_DOUBLE_EQ(low.titleSlot, 0);
    EXPECT_DOUBLE_EQ(low.remarksSlot, 0);
}

TEST(ItemCardLayout, GridColumnsAreAtLeastOne) {
    struct Case {
        double width;
        double cardWidth;
        int columns;
        double cell;
    };
    // 400 / 150 is about 2.67 and gives 3 columns, while 460 / 220 is about 2.09 and gives 2, so
    // neither plain rounding down nor plain rounding up fits both. The cells share what is left
    // after gaps of 10: (400 - 20) / 3 and (460 - 10) / 2. A width of 0 still has one column,
    // which keeps the divisor above zero.
    const Case cases[] = {
        {400, 150, 3, 380.0 / 3}, {460, 220, 2, 225}, {100, 150, 1, 100}, {0, 150, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(toolkit::gridColumnCount(c.width, c.cardWidth), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(toolkit::gridCellWidth(c.width, c.columns), c.cell) << c.width;
    }
}

TEST(ItemCardLayout, CoverTextAndKey) {
    runtime::VideoItem item;
    item.site = makeSite("abc");
    item.id = "12";
    item.name = "Alpha";
    EXPECT_EQ(videoCoverPlaceholderText(item), std::nullopt);  // no pict
    // A pict that is set but empty differs from one that is not set: it asks for a letter, taken
    // from the name, or "V" for a video without a name.
    item.pict = "";
    EXPECT_EQ(videoCoverPlaceholderText(item), "A");
    item.pict = "cover";
    EXPECT_EQ(videoCoverPlaceholderText(item), "cover");
    item.pict = "";
    item.name = "";
    EXPECT_EQ(videoCoverPlaceholderText(item), "V");
    runtime::BookItem book;
    book.pict = "";
    EXPECT_EQ(bookCoverPlaceholderText(book), "B");
    // A cover address wins over any placeholder, although pict is still set to an empty string
    // here.
    item.pic = "http://p";
    EXPECT_EQ(videoCoverPlaceholderText(item), std::nullopt);
    EXPECT_EQ(itemCoverKey(item), "abc###12");
    EXPECT_EQ(coverCacheKey("abc###12"),
              QString(QCryptographicHash::hash("abc###12", QCryptographicHash::Md5).toHex()));
}

TEST(ItemCardLayout, TapsOpenSubCategoryThenSearchOnIndexSitesThenDetail) {
    runtime::VideoItem item;
    item.site = makeSite("s");
    item.site->indexs = true;
    item.id = "1";
    item.name = "Name";
    runtime::SiteCategory sub;
    sub.typeId = "c";
    // Paging values as left by an earlier visit. The route must carry a copy set back to page 0
    // and page count -1, or the opened page would begin in the middle.
    sub.page = 4;
    sub.pageCount = 9;
    item.subCategory = sub;
    ItemRoute route = categoryItemRoute(item);
    EXPECT_EQ(route.name, "/video_subcate");
    // The reference points into route.argument, so it must not be used after route is assigned
    // again below. A cast to another type than the stored one would throw and fail the test.
    const auto& opened = std::any_cast<const runtime::SiteCategory&>(route.argument);
    EXPECT_EQ(opened.page, 0);
    EXPECT_EQ(opened.pageCount, -1);
    // The sub category comes first, so it has to go before the rule for index sites can be seen.
    item.subCategory.reset();
    route = categoryItemRoute(item);
    EXPECT_EQ(route.name, "/video_search");
    EXPECT_EQ(std::any_cast<QString>(
                  std::any_cast<const app::RouteArgumentMap&>(route.argument).at("wd")),
              "Name");
    item.site->indexs = false;
    EXPECT_EQ(categoryItemRoute(item).name, "/video_detail");

    runtime::BookItem book;
    book.site = makeSite("b");
    route = categoryItemRoute(book, app::BookType::Comic);
    EXPECT_EQ(route.name, "/book_detail");
    const auto& map = std::any_cast<const app::RouteArgumentMap&>(route.argument);
    EXPECT_EQ(std::any_cast<app::BookType>(map.at("bkType")), app::BookType::Comic);
    EXPECT_EQ(std::any_cast<runtime::BookItem>(map.at("book")).site->key, "b");
}

TEST(ItemCardWidget, BadgeOnlyOnPictureCardsWithRemarksAndSquareCovers) {
    struct Case {
        std::int64_t t;
        double r2;
        bool circle;
        QString remarks;
        bool badge;
    };
    // The third card shows that empty remarks give no badge. The fourth is a row card, since 3 is
    // greater than the ratio 0.7, and the last is a text card; neither shows a badge although both
    // have remarks.
    const Case cases[] = {{1, -1, false, "HD", true},
                          {1, -1, true, "HD", false},
                          {1, -1, false, "", false},
                          {102, 3, false, "HD", false},
                          {-1, -1, false, "HD", false}};
    for (const Case& c : cases) {
        runtime::SiteItemFields item;
        item.ratio = 0.7;
        item.circle = c.circle;
        item.remarks = c.remarks;
        ItemCard card(item, "V", c.t, c.r2, nullptr);
        EXPECT_EQ(card.showsRemarksBadge(), c.badge) << c.t << c.circle;
    }
}

TEST(ItemCardWidget, ACardHasTheHeightOfItsLayoutAndRunsItsTap) {
    runtime::SiteItemFields item;
    item.ratio = 0.7;
    item.name = "A very long name that would wrap over many lines if it could";
    ItemCard picture(item, "V", 1, -1, nullptr);
    // Font metrics differ between machines, so the expected height is worked out from the card's
    // own values.
    const CardTextMetrics m = picture.textMetrics();
    // Widget heights are whole pixels, so the sum is rounded up to keep the text from being cut.
    // The long name counts as one line, as t asks.
    EXPECT_EQ(picture.heightForWidth(140), int(std::ceil(200 + m.fontSize * m.lineHeight + 5)));
    ItemCard row(item, "V", 102, 2.5, nullptr);
    EXPECT_EQ(row.heightForWidth(250), 100);
    int taps = 0;
    picture.setOnTap([&] { ++taps; });
    // mouseClick aims at the middle of the widget, so the card gets its real size first.
    picture.resize(140, picture.heightForWidth(140));
    QTest::mouseClick(&picture, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

// A loader that answers every request at once with a picture of its own size.
class MemoryPictures : public PictureLoader {
public:
    // done runs before this call returns, so a card must be ready for its cover while it is still
    // asking for it.
    void requestPicture(const QString& address, const QString& cacheKey, QObject*,
                        std::function<void(const QImage&)> done) override {
        asked.push_back({address, cacheKey});
        QImage image(10, 14, QImage::Format_RGB32);
        image.fill(Qt::red);
        done(image);
    }
    void evictPicture(const QString&, const QString&) override {}
    std::vector<std::pair<QString, QString>> asked;
};

// An item of site "s" with a cover address.
runtime::SiteItemFields coveredItem() {
    runtime::SiteItemFields item;
    item.site = makeSite("s");
    item.id = "7";
    item.pic = "http://127.0.0.1/p.png";
    item.ratio = 0.7;
    return item;
}

TEST(ItemCardWidget, TheCoverIsAskedForOnceByItsCacheKey) {
    MemoryPictures pictures;
    const runtime::SiteItemFields item = coveredItem();
    ItemCard card(item, "V", 1, -1, &pictures);
    // Showing the card is what asks for the cover. Scrolling can hide and show a card many times,
    // and a second show must not ask again.
    card.show();
    card.hide();
    card.show();
    ASSERT_EQ(pictures.asked.size(), 1u);
    EXPECT_EQ(pictures.asked[0].first, item.pic);
    EXPECT_EQ(pictures.asked[0].second, coverCacheKey("s###7"));
    EXPECT_TRUE(card.hasPicture());
}

TEST(ItemCardWidget, TheFaceIsPaintedOnceAndRedoneAfterAChangeOrARelease) {
    MemoryPictures pictures;
    const runtime::SiteItemFields item = coveredItem();
    ItemCard card(item, "V", 1, -1, &pictures);
    // 70 / 0.7 makes the cover box 100 high, which the pixel positions below rely on.
    card.resize(70, card.heightForWidth(70));
    // Keeps show() from fetching the cover, so that the first grab gives a face without it to
    // compare with.
    card.setPictureOnShow(false);
    card.show();
    const QImage blank = card.grab().toImage();
    EXPECT_TRUE(card.hasFace());
    card.ensurePicture();  // the cover arrives: the face is painted again, with it
    EXPECT_FALSE(card.hasFace());
    const QImage covered = card.grab().toImage();
    EXPECT_NE(covered, blank);
    EXPECT_EQ(covered.pixelColor(35, 50), QColor(Qt::red));
    // The cover box is 70 x 100: its four corners are rounded off, its edges between them kept.
    for (const QPoint corner : {QPoint(0, 0), QPoint(69, 0), QPoint(0, 99), QPoint(69, 99)})
        EXPECT_NE(covered.pixelColor(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();
    for (const QPoint edge : {QPoint(35, 0), QPoint(0, 50), QPoint(69, 50), QPoint(35, 99)})
        EXPECT_EQ(covered.pixelColor(edge), QColor(Qt::red)) << edge.x() << "," << edge.y();
    EXPECT_EQ(card.grab().toImage(), covered);  // from the kept face

    QPalette palette = card.palette();
    palette.setColor(QPalette::Text, Qt::green);
    card.setPalette(palette);
    EXPECT_FALSE(card.hasFace());
    // Painting builds a face again; without it the release below would have no face to drop.
    card.grab();
    card.releasePicture();  // away from the view: neither the cover nor the face stays
    EXPECT_FALSE(card.hasFace());
    EXPECT_FALSE(card.hasPicture());

    runtime::SiteItemFields round = coveredItem();
    round.circle = true;
    ItemCard circle(round, "V", 1, -1, &pictures);
    circle.resize(70, circle.heightForWidth(70));
    circle.show();
    const QImage disc = circle.grab().toImage();
    EXPECT_EQ(disc.pixelColor(35, 50), QColor(Qt::red));
    // A circle 70 px wide reaches column 3 only within about 14 rows of its centre, so row 10 is
    // outside it while (35, 50) is inside.
    EXPECT_NE(disc.pixelColor(3, 10), QColor(Qt::red)) << "outside the circle";
}

}  // namespace
}  // namespace quenlo::pages::browse::test
