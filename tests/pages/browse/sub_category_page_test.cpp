/*
 * Opens the browse pages by route name in a real Navigator and works them through their own
 * widgets, with site replies set up beforehand. A test pushes a route, takes the page from the
 * current route's content, waits with spinUntil where a list has to load, then clicks and checks
 * which route is on top. The fixture fills the route table before the first push, because the
 * navigator's builder looks pages up there at push time. The checks of the book route's argument
 * map and of the hot words run without the navigator.
 */
#include "pages/browse/sub_category_page.h"
#include "browse_test_support.h"
#include "pages/browse/book_hot_words.h"
#include "pages/browse/browse_routes.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/history_page.h"
#include "pages/browse/search_page.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QAbstractButton>
#include <QTest>

namespace quenlo::pages::browse::test {
namespace {

// A navigator over the app's route table with the browse routes, on a main page.
class SubCategoryTest : public BrowseFixture {
protected:
    // The plain "/appMain" widget is the bottom route, so a stack size of 1 later means that the
    // page under test has closed.
    SubCategoryTest() {
        table.setPage("/appMain", [](QWidget*, const std::any&) { return new QWidget; });
        registerBrowseRoutes(table, services);
        navigator.resize(400, 600);
        navigator.pushNamed("/appMain");
        navigator.show();
    }
    runtime::SiteCategory category(const QString& name) const {
        runtime::SiteCategory c;
        c.name = name;
        c.typeId = "t";
        c.site = site;
        return c;
    }
    SubCategoryPage* top() const {
        return qobject_cast<SubCategoryPage*>(navigator.currentRoute()->content());
    }

    // The navigator's builder reads the table through this, so the table is declared first: it
    // exists before the navigator and is destroyed after it.
    runtime::SitePtr site = makeSite("s");
    app::RouteTable table;
    toolkit::Navigator navigator{
        [this](const toolkit::RouteSettings& s) { return table.buildPage(s, &navigator); }};
};

TEST_F(SubCategoryTest, TheVideoPageShowsItsCategoryUnderItsNameAndItsBackButtonCloses) {
    sites.answer(
        "s", "category",
        Value(ValueMap{{"pagecount", 1}, {"list", itemsReply({"1", "2"}).toMap().at("list")}}));
    // Both rounds share one navigator, so the close at the end of a round must bring the stack
    // back to "/appMain" before the next push.
    for (const QString name : {"电影", ""}) {
        SCOPED_TRACE(name.toStdString());
        navigator.pushNamed("/video_subcate", category(name));
        SubCategoryPage* page = top();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), name);
        ASSERT_TRUE(spinUntil([&] { return page->list()->itemIds().size() == 2; }));
        // "t" is the typeId set by category(): the page asks the site by type id and uses the name
        // for its title.
        EXPECT_EQ(sites.calls().back().args[0], Value("t"));
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        EXPECT_EQ(navigator.routes().size(), 1u);
    }
}

TEST_F(SubCategoryTest, TheBookPageTakesItsCategoryAndKindFromTheMap) {
    sites.answer("s", "category", base::parseJson(QStringLiteral(R"({"pagecount": 1, "list": [
        {"book_id": "b1", "book_name": "Book", "book_pic": ""}]})")));
    navigator.pushNamed("/book_subcate",
                        app::bookRouteArgument("cate", category("玄幻"), app::BookType::Comic));
    SubCategoryPage* page = top();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "玄幻");
    ASSERT_TRUE(spinUntil([&] { return page->list()->listView()->itemWidgets().size() == 1; }));
    QTest::mouseClick(page->list()->listView()->itemWidgets()[0], Qt::LeftButton, {}, {5, 5});
    ASSERT_EQ(navigator.currentName(), "/book_detail");
    // The cast to a const reference avoids copying the map; std::any_cast throws if the argument
    // holds another type.
    const auto& opened =
        std::any_cast<const app::RouteArgumentMap&>(navigator.currentRoute()->settings().arguments);
    EXPECT_EQ(std::any_cast<app::BookType>(opened.at("bkType")), app::BookType::Comic);
    EXPECT_EQ(std::any_cast<runtime::BookItem>(opened.at("book")).id, "b1");
}

TEST(BookCategoryArguments, AMapWithoutItsEntriesIsATypeError) {
    struct Case {
        std::any argument;
        const char* message;
    };
    // Each case gets one check further: no map at all, then a map without "cate", then a valid
    // "cate" beside an int. std::any does not convert, so the int 1 does not pass as a BookType.
    const Case kCases[] = {
        {runtime::SiteCategory{}, "route /book_subcate: the argument is not a map"},
        {app::RouteArgumentMap{{"bkType", app::BookType::Read}},
         "route /book_subcate: \"cate\" is not a SiteCategory"},
        {app::RouteArgumentMap{{"cate", runtime::SiteCategory{}}, {"bkType", 1}},
         "route /book_subcate: \"bkType\" is not a BookType"},
    };
    for (const Case& c : kCases) {
        try {
            BookCategoryPage::argumentsOf(c.argument);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const app::TypeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(SubCategoryTest, TheHistoryRoutesOpenTheWatchHistoryAndTheShelfOfTheKind) {
    navigator.pushNamed("/video_history");
    auto* history = qobject_cast<HistoryPage*>(navigator.currentRoute()->content());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->title(), "观看记录");
    navigator.pushNamed("/book_history", app::BookType::Comic);
    auto* shelf = qobject_cast<HistoryPage*>(navigator.currentRoute()->content());
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(shelf->title(), "书架");
    auto* records = qobject_cast<RecordListSource*>(shelf->listView()->controller());
    ASSERT_NE(records, nullptr);
    // Comparing addresses proves that the shelf works on the fixture's own comic store, not on an
    // equal copy.
    EXPECT_EQ(&records->store(), &stores.comic);
}

// The history, the bookshelf and the search pages lead their app bar with a back arrow, as the
// sub-category pages do; a click on it closes the page on top.
TEST_F(SubCategoryTest, HistoryShelfAndSearchPagesCloseWithTheirBackArrow) {
    table.setPage("/video_search", [this](QWidget*, const std::any&) {
        return new VideoSearchPage(SearchServices{services, nullptr}, {});
    });
    navigator.pushNamed("/video_history");
    navigator.pushNamed("/book_history", app::BookType::Read);
    navigator.pushNamed("/video_search");
    const auto arrowOf = [](QWidget* page) -> QAbstractButton* {
        if (auto* history = qobject_cast<HistoryPage*>(page)) return history->backButton();
        if (auto* search = qobject_cast<SearchPage*>(page)) return search->backButton();
        return nullptr;
    };
    // The names are the routes uncovered by each click. The stack is main, video history, shelf,
    // search, so closing the search uncovers "/book_history" first and "/appMain" last.
    for (const char* below : {"/book_history", "/video_history", "/appMain"}) {
        QWidget* page = navigator.currentRoute()->content();
        SCOPED_TRACE(navigator.currentName().toStdString());
        QAbstractButton* back = arrowOf(page);
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(spinUntil([&] { return back->isVisible(); }));
        // First in the bar: nothing of the bar lies left of it.
        const QRect arrow(back->mapTo(page, QPoint(0, 0)), back->size());
        EXPECT_LT(arrow.left(), 12);
        for (QWidget* other :
             back->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other->isVisible() && other != back) {
                // QRect::right() is left + width - 1, so a neighbour that starts exactly at the
                // arrow's edge passes: an arrow at 0 with width 40 has right() 39, and the
                // neighbour starts at 40.
                EXPECT_GE(other->mapTo(page, QPoint(0, 0)).x(), arrow.right()) << other;
            }
        }
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(navigator.currentName(), below);
    }
}

TEST(BookHotWords, AnEmptyMapOnceTheKindIsSet) {
    // The expected optional holds an empty map, which differs from an optional without a value.
    EXPECT_EQ(runTask(loadBookHotWords(app::BookType::Comic)), std::optional(ValueMap{}));
    try {
        runTask(loadBookHotWords(std::nullopt));
        ADD_FAILURE() << "no error without a kind";
    } catch (const app::StateError& e) {
        EXPECT_STREQ(e.what(), "book hot words: the search page's book kind is not set");
    }
}

}  // namespace
}  // namespace quenlo::pages::browse::test
