/*
 * Drives the category list page against scripted site replies and checks what it asks, shows and
 * keeps. The usual path is to script the answers of a fake site, build the page over the fixture's
 * services, show it and spin the event loop until the awaited state is there. Showing the page
 * starts the first load, so answers and chosen values have to be in place before show(). Requests
 * are read back from the recorded calls, results from the list view, the source or a grabbed
 * image. A second fixture applies a theme for the tests that measure pixels.
 */
#include "browse_test_support.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/item_card_layout.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QTest>

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace quenlo::pages::browse::test {
namespace {

// The site key "s" ties the fixture together: answers are scripted under it, the category points
// to its site, and cover cache keys begin with it.
class CategoryListTest : public BrowseFixture {
protected:
    // Gives a new category on each call, so choices made in one page do not leak into another. The
    // type id "t" comes back as the first argument of each "category" call, and shared ownership
    // lets a test look at the category after its page is gone.
    std::shared_ptr<runtime::SiteCategory> makeCategory() {
        auto category = std::make_shared<runtime::SiteCategory>();
        category->name = "T";
        category->typeId = "t";
        category->site = site;
        return category;
    }
    runtime::SitePtr site = makeSite("s");
};

// Nothing scrolls here, yet both pages arrive: one card leaves the 600 px view unfilled, and the
// page count of 2 ends the loading after the second call.
TEST_F(CategoryListTest, PagesFollowTheCountAndTheFirstPageShowsOnShow) {
    sites.answerWith("s", "category", [](const ValueList& args) {
        // The arguments of a "category" call are the type id, the page number, a flag and the map
        // of chosen filter values. Building the item id from the page number (p1, p2) shows which
        // pages the list holds.
        const int page = int(args[1].toInt());
        ValueMap reply = itemsReply({QString("p%1").arg(page)}).toMap();
        reply.insert("page", page);
        reply.insert("pagecount", 2);
        return Value(reply);
    });
    CategoryListPage page(services, makeCategory(), std::nullopt);
    page.resize(400, 600);
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.itemIds().size() == 2; })) << "two pages";
    EXPECT_FALSE(page.source().hasMorePages());
    EXPECT_EQ(sites.calls().size(), 2u);
    // The flag is false and the map empty because the category has neither filter groups nor
    // chosen values; the tests below with a choice expect true.
    EXPECT_EQ(sites.calls()[0].args, (ValueList{"t", 1, false, ValueMap{}}));
    // 400 / 160 is 2.5, so the column count is rounded up to 3.
    EXPECT_EQ(page.listView()->columns(), 3);  // ceil(400 / 160)
    // After the end, a pull loads page 1 again.
    EXPECT_TRUE(runTask(page.pullToRefresh()));
    // Only p1 is left after the third call, so a pull replaces the items instead of adding to p1
    // and p2.
    ASSERT_EQ(sites.calls().size(), 3u);
    EXPECT_EQ(sites.calls()[2].args[1], Value(1));
    EXPECT_EQ(page.itemIds(), QStringList{"p1"});
}

TEST_F(CategoryListTest, AFailedCallShowsTheErrorViewWhoseRetryLoadsAgain) {
    // Counted by reference, so that the first call throws and later ones succeed: the item can
    // only come from a second load.
    int calls = 0;
    sites.answerWith("s", "category", [&](const ValueList&) {
        if (++calls == 1) throw std::runtime_error("the site is down");
        return itemsReply({"1"});
    });
    CategoryListPage page(services, makeCategory(), std::nullopt);
    page.resize(400, 600);
    page.show();
    ASSERT_TRUE(spinUntil([&] {
        return page.listView()->fullAreaStatus() == toolkit::ListStatus::FirstLoadFailed;
    })) << "the error view, not the empty one";
    // The count is asserted before buttons[0] is used, since a status view without a button would
    // give an empty list.
    const auto buttons = page.listView()->statusView()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "重新加载");
    buttons[0]->click();
    ASSERT_TRUE(spinUntil([&] { return page.itemIds() == QStringList{"1"}; })) << "the retry";

    // A reply without items is the empty view.
    runtime::test::FakeSites emptySites;
    // A second fake site set keeps this half apart from the counting answer above. It is declared
    // before the page that calls it and so is destroyed after it.
    emptySites.answer("s", "category", itemsReply({}));
    // A copy with only the call replaced; the page built from it shares the other services with
    // the first one.
    BrowseServices other = services;
    other.call = emptySites.call();
    CategoryListPage empty(other, makeCategory(), std::nullopt);
    empty.show();
    ASSERT_TRUE(spinUntil([&] {
        return empty.listView()->fullAreaStatus() == toolkit::ListStatus::Empty;
    })) << "the empty view";
}

// A first page without items (a filter choice that matches nothing) ends in the empty view; its
// "重新加载" asks for the first page again, with the same choice, and not for the page after it.
TEST_F(CategoryListTest, TheEmptyViewsReloadAsksForTheFirstPageAgain) {
    // An empty page that still reports page 1 of 1 is the case where a reload could go wrong:
    // counting on from the reply would ask for page 2.
    sites.answer("s", "category",
                 Value(ValueMap{{"page", 1}, {"pagecount", 1}, {"list", ValueList{}}}));
    auto category = makeCategory();
    // Set on the category directly, without any filter group, which is enough to turn the call's
    // flag to true.
    category->selectedValues.insert("year", "2022");
    CategoryListPage page(services, category, std::nullopt);
    page.resize(400, 600);
    page.show();
    ASSERT_TRUE(spinUntil([&] {
        return page.listView()->fullAreaStatus() == toolkit::ListStatus::Empty;
    })) << "the empty view";
    const auto buttons = page.listView()->statusView()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "重新加载");
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sites.calls().size() == 2; })) << "no second call";
    // The page number 1 shows that the reload starts over, and the map that the chosen year was
    // not lost.
    EXPECT_EQ(sites.calls()[1].args, (ValueList{"t", 1, true, ValueMap{{"year", "2022"}}}));
}

// A tap on another chip during a load has to win over the reply that is still under way, whichever
// order the two end in.
TEST_F(CategoryListTest, AReplyForTheOldChipIsDroppedAndTheNewFirstPageAsked) {
    const char* groups = R"([{"key": "k", "value": [{"n": "A", "v": "a"}, {"n": "B", "v": "b"}]}])";
    auto category = makeCategory();
    runtime::setCategoryFilters(*category, base::parseJson(QString::fromUtf8(groups)));
    // Called first for its delay only; the answerWith() after it supplies the reply. The delay
    // leaves time to tap a chip while the first call runs.
    sites.answer("s", "category", Value(), 30);  // every answer comes after 30 ms
    sites.answerWith("s", "category", [](const ValueList& args) {
        // Each reply names the choice its call carried, so an item from the first call would show
        // an id other than "b".
        const QString chosen = args[3].toMap().at("k").textOr("none");
        return itemsReply({chosen});
    });
    CategoryListPage page(services, category, std::nullopt);
    page.show();
    // The tap must fall inside the first load; without this wait it might come before any call was
    // made and no old reply would exist.
    ASSERT_TRUE(spinUntil([&] { return page.source().isBusy(); })) << "the first load";
    page.onFilterChipTap(0, 1);  // while the first page is on its way
    // Both conditions are needed: items alone could be seen while a load still runs, and an idle
    // source alone could be seen before the items are there.
    ASSERT_TRUE(spinUntil([&] { return !page.itemIds().isEmpty() && !page.source().isBusy(); }))
        << "the new first page";
    EXPECT_EQ(page.itemIds(), QStringList{"b"});
    ASSERT_EQ(sites.calls().size(), 2u);
    EXPECT_EQ(sites.calls()[1].args, (ValueList{"t", 1, true, ValueMap{{"k", "b"}}}));
    // chips() is indexed by group and then by value, so [0][1] is value "b" of the only group.
    EXPECT_TRUE(page.chips()[0][1]->isChecked());
    EXPECT_FALSE(page.chips()[0][0]->isChecked());
}

// The category starts without groups and takes them from the reply, along with the group's start
// value.
TEST_F(CategoryListTest, NewFilterGroupsOfAReplyRebuildTheFilterArea) {
    sites.answer(
        "s", "category",
        Value(ValueMap{{"list", itemsReply({"1"}).toMap().at("list")},
                       {"filter", base::parseJson(QStringLiteral(R"([{"key": "y", "init": "2",
                                    "value": [{"n": "1", "v": "1"}, {"n": "2", "v": "2"}]}])"))}}));
    CategoryListPage page(services, makeCategory(), std::nullopt);
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.chips().size() == 1; })) << "the filter row";
    // "init" is "2", the second value, so the chip at index 1 is checked although nobody tapped
    // it.
    EXPECT_TRUE(page.chips()[0][1]->isChecked());
    EXPECT_EQ(page.category().selectedValues, (ValueMap{{"y", "2"}}));
    // Each reply with groups is a new version, however close together they come.
    page.onFilterChipTap(0, 0);
    ASSERT_TRUE(spinUntil([&] { return !page.source().isBusy() && page.itemIds().size() == 1; }));
    // source() gives the general source type; the filter version belongs to the video source,
    // hence the cast.
    auto& source = static_cast<VideoCategorySource&>(page.source());
    // One version for the first reply and one for the reply after the tap, although both carry
    // equal groups.
    EXPECT_EQ(source.filtersVersion().value(), 2u);
    // The second reply names "2" as start value again, yet the tapped value "1" stays chosen: a
    // start value does not overrule a choice.
    EXPECT_TRUE(page.chips()[0][0]->isChecked());
}

// The button has a dead band of one pixel, so that it does not flicker at the limit: it appears
// above 300 and goes away only below 300.
TEST_F(CategoryListTest, BackToTopShowsAbove300AndHidesBelow) {
    CategoryListPage page(services, makeCategory(), std::nullopt);
    // The steps build on each other and must run in this order. Offset 300 comes twice: reached
    // from the hidden state it leaves the button hidden, reached from 301 it leaves it shown.
    struct Step {
        int offset;
        bool visible;
    };
    for (const Step step : {Step{300, false}, Step{301, true}, Step{300, true}, Step{299, false}}) {
        page.onBackToTopScroll(step.offset);
        EXPECT_EQ(page.backToTopVisible(), step.visible) << step.offset;
    }
}

TEST_F(CategoryListTest, AFreshListWaitsWithItsStartValuesAndTheScrollMovesBackToTop) {
    // Forty cards in a 300 px window give more than 400 px to scroll, which the offsets below
    // need.
    ValueList list;
    for (int i = 0; i < 40; ++i)
        list.push_back(
            ValueMap{{"vod_id", QString::number(i)}, {"vod_name", "N"}, {"vod_pic", ""}});
    sites.answer("s", "category", Value(ValueMap{{"pagecount", 1}, {"list", list}}));
    CategoryListPage page(services, makeCategory(), std::nullopt);
    auto& source = static_cast<VideoCategorySource&>(page.source());
    EXPECT_EQ(source.filtersVersion().value(), 0u);
    // True before any reply, since the page count is still unknown; otherwise the first load would
    // have nothing to ask for.
    EXPECT_TRUE(source.hasMorePages());
    EXPECT_FALSE(page.backToTopVisible());
    EXPECT_TRUE(sites.calls().empty()) << "nothing is asked before the list is shown";

    page.resize(300, 300);
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.itemIds().size() == 40; }));
    QScrollBar* bar = page.listView()->verticalScrollBar();
    // A scroll bar clamps the values it is given, so the range has to be there before offsets up
    // to 400 are set.
    ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 400; })) << "the cards laid out";
    bar->setValue(301);
    EXPECT_TRUE(page.backToTopButton()->isVisible());
    bar->setValue(350);  // the button keeps its corner of the view while the cards move
    const QWidget* view = page.listView()->viewport();
    // QRect corners are inclusive on both sides, so the difference between them is exactly the 10
    // px margin.
    EXPECT_EQ(page.backToTopButton()->geometry().bottomRight() + QPoint(10, 10),
              view->rect().bottomRight());
    bar->setValue(299);
    EXPECT_FALSE(page.backToTopButton()->isVisible());
    bar->setValue(400);
    // The offset is read right after the click without spinning the loop, so the jump to the top
    // has to happen at once.
    QTest::mouseClick(page.backToTopButton(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(page.backToTopVisible());
}

TEST_F(CategoryListTest, CardsKeepTheirOwnHeightsInStaggeredColumns) {
    // A smaller ratio makes a taller card at the same width: 0.5 gives the tall one, 2 the low
    // ones. Names and pictures are blank so that the ratio alone sets them apart.
    sites.answer("s", "category", base::parseJson(QStringLiteral(R"({"pagecount": 1, "list": [
        {"vod_id": "tall", "vod_name": "", "vod_pic": "", "ratio": 0.5},
        {"vod_id": "low", "vod_name": "", "vod_pic": "", "ratio": 2},
        {"vod_id": "next", "vod_name": "", "vod_pic": "", "ratio": 2}]})")));
    CategoryListPage page(services, makeCategory(), std::nullopt);
    page.resize(300, 800);  // two columns, with or without a scroll bar
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.listView()->itemWidgets().size() == 3; }));
    const auto& cards = page.listView()->itemWidgets();
    // 300 / 160 is 1.875, rounded up to 2.
    ASSERT_EQ(page.listView()->columns(), 2);
    EXPECT_GT(cards[0]->height(), cards[1]->height());
    // The third card goes under the lower second one, 10 px below it.
    EXPECT_EQ(cards[2]->x(), cards[1]->x());
    // QRect::bottom() is the last row inside the card, so + 1 gives the first free row and the 10
    // px gap is counted from there.
    EXPECT_EQ(cards[2]->y(), cards[1]->geometry().bottom() + 1 + 10);
}

// Pages drawn in the app's first theme, with its style sheet, as a person sees them.
class CategoryLookTest : public CategoryListTest {
protected:
    // A member, so that the theme is applied before the test body builds its page.
    AppliedTheme theme{app::builtInThemes()[0][0]};
    // Two labelled groups, one on a line that scrolls sideways and one that wraps, over a
    // page of cards without pictures (their placeholders stand out from the page).
    std::shared_ptr<runtime::SiteCategory> filteredCategory() {
        // Besides filling the category this scripts the site's answer, so it has to run before the
        // page is shown.
        auto category = makeCategory();
        const std::vector<std::pair<QString, QString>> values = {
            {"全部", ""}, {"大陆", "cn"}, {"美国", "us"}};
        category->filterGroups = {{"area", "地区", false, values}, {"year", "年份", true, values}};
        QStringList ids;
        for (int i = 0; i < 12; ++i) ids << QString::number(i);
        ValueMap reply = itemsReply(ids).toMap();
        // With a single page the list stops at 12 cards, which makes the waits for exactly 12
        // reliable.
        reply.insert("pagecount", 1);
        sites.answer("s", "category", Value(reply));
        return category;
    }
    // An ASSERT leaves only the function it stands in, and that function must return void; a
    // failed wait here is recorded but the calling test goes on.
    void showLoaded(CategoryListPage& page) {
        page.resize(720, 640);
        page.show();
        ASSERT_TRUE(spinUntil([&] { return page.listView()->itemWidgets().size() == 12; }));
        // Lets pending layout and paint events run, so that a picture taken next shows the final
        // places.
        QCoreApplication::processEvents();
    }
};

TEST_F(CategoryLookTest, CardsStartAtThePagePaddingAndTheColumnsShareTheWidth) {
    CategoryListPage page(services, filteredCategory(), std::nullopt);
    showLoaded(page);
    // The image is indexed with widget coordinates below, which fits as long as one widget unit is
    // one image pixel.
    const QImage shot = page.grab().toImage();
    const QWidget* view = page.listView()->viewport();
    const QWidget* firstCard = page.listView()->itemWidgets()[0];
    // A line through the middle of the first row of cards, from the page's left edge to the
    // view's right edge (the scroll bar lies beyond it).
    const int y = firstCard->mapTo(&page, QPoint(0, firstCard->height() / 2)).y();
    const int right = view->mapTo(&page, QPoint(view->width() - 1, 0)).x();
    const QColor ground = view->palette().color(QPalette::Window);
    // Compared exactly, so even a faint card edge counts as the start of a card.
    auto differs = [&](int x) { return shot.pixelColor(x, y) != ground; };
    // Two scans run inwards from the edges and stop at the first pixel that is not ground. On a
    // row without cards the left scan would run through to the right edge, and the two bands would
    // differ by the full width and fail the check.
    int first = 0, last = right;
    while (first < right && !differs(first)) ++first;
    while (last > first && !differs(last)) --last;
    const int leftBand = first, rightBand = right - last;
    EXPECT_GE(leftBand, categoryPagePadding()) << "the cards start at the page's padding";
    // The slack of 10 px allows for what is left over when the width is shared among the columns.
    EXPECT_LE(std::abs(leftBand - rightBand), 10) << leftBand << " vs " << rightBand;
}

TEST_F(CategoryLookTest, GroupLabelsSitOnTheCentreLineOfTheirChips) {
    CategoryListPage page(services, filteredCategory(), std::nullopt);
    showLoaded(page);
    const QImage shot = page.grab().toImage();
    // The group labels are push buttons themselves, so a label is told from the other buttons by
    // its text, the group's name.
    const auto labels = page.filterArea()->findChildren<QPushButton*>();
    for (size_t g = 0; g < page.chips().size(); ++g) {
        QAbstractButton* chip = page.chips()[g][1];  // not selected: its text is the ink
        const QString name = page.category().filterGroups[g].name;
        const auto label = std::find_if(labels.begin(), labels.end(),
                                        [&](QPushButton* b) { return b->text() == name; });
        ASSERT_NE(label, labels.end()) << name.toStdString();
        // Gives the middle of the text drawn in a widget, in page coordinates. The widget's top
        // left pixel serves as its background colour.
        auto inkCentre = [&](QWidget* w) {
            const QRect box(w->mapTo(&page, QPoint(0, 0)), w->size());
            const QImage part = shot.copy(box);
            const QRect ink = inkBox(part, part.pixelColor(0, 0));
            // EXPECT rather than ASSERT, because the lambda returns a value.
            EXPECT_FALSE(ink.isNull()) << "text drawn in " << w->metaObject()->className();
            // Divided by 2.0 to keep half pixels: ink in rows 4 to 11 has its centre at 7.5, not
            // 7.
            return box.top() + (ink.top() + ink.bottom()) / 2.0;
        };
        EXPECT_LE(std::abs(inkCentre(*label) - inkCentre(chip)), 1.0) << name.toStdString();
    }
}

TEST_F(CategoryLookTest, TheChipsScrollAwayWithTheCards) {
    CategoryListPage page(services, filteredCategory(), std::nullopt);
    // A low window, so that the 12 cards overflow it and leave something to scroll.
    page.resize(720, 300);
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.listView()->itemWidgets().size() == 12; }));
    QScrollBar* bar = page.listView()->verticalScrollBar();
    ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 200; })) << "the cards laid out";
    const int before = page.filterArea()->mapTo(&page, QPoint(0, 0)).y();
    bar->setValue(120);
    // The filter area moves by exactly the scrolled 120 px, as part of the scrolled content and
    // not as a fixed header.
    EXPECT_EQ(page.filterArea()->mapTo(&page, QPoint(0, 0)).y(), before - 120);
    EXPECT_FALSE(page.filterArea()->visibleRegion().contains(QPoint(5, 5)))
        << "the chips' top has left the view";
}

// The category is shared and outlives the page, so a late reply could still write to it.
TEST_F(CategoryListTest, AReplyThatComesAfterThePageClosedLeavesTheCategoryAlone) {
    sites.answer("s", "category",
                 Value(ValueMap{{"page", 1}, {"pagecount", 1}, {"list", ValueList{}}}), 30);
    auto category = makeCategory();
    auto page = std::make_unique<CategoryListPage>(services, category, std::nullopt);
    page->show();
    ASSERT_TRUE(spinUntil([&] { return page->source().isBusy(); })) << "the load";
    // Destroys the page while its call is in flight; the 30 ms delay keeps the reply back until
    // after this.
    page.reset();
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 0; })) << "the late reply";
    // Handles what the reply may have queued, so that a late write would have happened before the
    // checks.
    QCoreApplication::processEvents();
    // 0 and -1 are the values of a category that was never loaded. The reply carries 1 for both,
    // so a write from it would be seen.
    EXPECT_EQ(category->page, 0);
    EXPECT_EQ(category->pageCount, -1);
}

TEST_F(CategoryListTest, ACardTapOpensTheItemsDetailOverTheNavigator) {
    sites.answer("s", "category",
                 Value(ValueMap{{"pagecount", 1}, {"list", itemsReply({"7"}).toMap().at("list")}}));
    std::vector<toolkit::RouteSettings> opened;
    // Only borrowed: the route factory hands the new page to the navigator and keeps this pointer
    // for the test.
    CategoryListPage* page = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings& route) -> QWidget* {
        opened.push_back(route);
        if (route.name == "/") return page = new CategoryListPage(services, makeCategory(), {});
        return new QWidget;
    });
    navigator.resize(400, 600);
    navigator.pushNamed("/");
    navigator.show();
    ASSERT_TRUE(spinUntil([&] { return page->listView()->itemWidgets().size() == 1; }));
    QWidget* card = page->listView()->itemWidgets()[0];
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(opened.back().name, "/video_detail");
    // any_cast throws if the route carries another type, so this checks the argument's type as
    // well as its id.
    EXPECT_EQ(std::any_cast<runtime::VideoItem>(opened.back().arguments).id, "7");
}

TEST_F(CategoryListTest, CoversFarFromTheViewAreEvictedAndAskedForAgainOnReturn) {
    // The cards share one picture address, so they can be told apart only by their cache keys.
    ValueList list;
    for (int i = 0; i < 60; ++i)
        list.push_back(ValueMap{{"vod_id", QString::number(i)},
                                {"vod_name", "N"},
                                {"vod_pic", "http://127.0.0.1/c.png"}});
    sites.answer("s", "category", Value(ValueMap{{"pagecount", 1}, {"list", list}}));
    RecordingPictures pictures;
    // Set before the page is built from the services. The recorder is declared before the page and
    // so outlives it.
    services.pictures = &pictures;
    CategoryListPage page(services, makeCategory(), std::nullopt);
    page.resize(300, 300);
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.listView()->itemWidgets().size() == 60; }));
    ASSERT_TRUE(spinUntil([&] { return !pictures.asked.isEmpty(); })) << "the first covers";
    // The key is made from the site key, "###" and the item id.
    const QString first = coverCacheKey("s###0");
    EXPECT_TRUE(pictures.asked.contains(first));
    EXPECT_FALSE(pictures.asked.contains(coverCacheKey("s###59")));  // far below: not asked
    const qsizetype askedAtTop = pictures.asked.size();
    // Loading is bound to the view: of 60 covers, fewer than 30 are asked for at the top.
    EXPECT_LT(askedAtTop, 30);

    QScrollBar* bar = page.listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Checked without spinning the loop, so covers are evicted and asked for while the scroll
    // bar's value changes.
    EXPECT_TRUE(pictures.evicted.contains(first));
    EXPECT_TRUE(pictures.asked.contains(coverCacheKey("s###59")));
    EXPECT_EQ(pictures.addresses.value(0), "http://127.0.0.1/c.png");
    bar->setValue(0);
    // Once at the top and once on the return, since the eviction at the far end dropped the first
    // cover.
    EXPECT_EQ(pictures.asked.count(first), 2);  // back from the disk cache
}

}  // namespace
}  // namespace quenlo::pages::browse::test
