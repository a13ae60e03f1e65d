/*
 * Builds small route stacks in a real navigator and checks which routes are left, and what
 * arguments the new pages got, after routes are popped by a test or a link is followed. The first
 * fixture supplies the navigator and its label pages; the second adds a fake site, a book and a
 * video, and runs the book and video routers against whichever page is on top. Links act from the
 * top page, so each expectation depends on the stack left by the steps before it.
 */
#include "../../runtime/fake_sites.h"
#include "../../runtime/runtime_test_support.h"
#include "app/ui/route_table.h"
#include "app/ui_texts.h"
#include "pages/links/navigator_link_page.h"
#include "pages/links/route_tests.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quenlo::pages::links {
namespace {

using app::BookType;
using app::RouteArgumentMap;
using base::Value;
using runtime::test::runTask;

// A navigator over the app's route table, whose pages are labels showing their route name; the
// main page at the bottom. Each built page's argument is kept for the test to look at.
class LinkNavigationTest : public ::testing::Test {
protected:
    LinkNavigationTest() {
        app::UiTextsDelegate::loadUiTexts(app::UiLocale{QStringLiteral("zh"), {}});
        for (const char* name :
             {"/appMain", "/book_search", "/book_detail", "/book_subcate", "/video_search"})
            table.setPage(name, [this, name](QWidget*, const std::any& argument) {
                arguments.push_back(argument);
                return new QLabel(QString::fromLatin1(name));
            });
        // The typed pages receive an item already taken out of its std::any. Pushing it back wraps
        // it again, so the last entry of arguments is cast to VideoItem or SiteCategory here, and
        // to RouteArgumentMap for routes that take a map.
        table.setTypedPage<runtime::VideoItem>("/video_detail",
                                               [this](QWidget*, const runtime::VideoItem& item) {
                                                   arguments.push_back(item);
                                                   return new QLabel("/video_detail");
                                               });
        table.setTypedPage<runtime::SiteCategory>(
            "/video_subcate", [this](QWidget*, const runtime::SiteCategory& category) {
                arguments.push_back(category);
                return new QLabel("/video_subcate");
            });
        navigator.resize(300, 300);
        // Pushed first, so it is the bottom route that every expected list starts with and that
        // popUntil returns to between cases. The table has to be filled by now, because the push
        // builds the page through it.
        navigator.pushNamed("/appMain");
        navigator.show();
    }
    // Pushes the routes; "" pushes an unnamed dialog.
    void stack(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const QString route = QString::fromLatin1(name);
            // A dialog has no route name, so it shows up as "" in names(). The video detail is
            // registered as a typed page and therefore needs a VideoItem as its argument; the
            // other routes are pushed by name alone.
            if (route.isEmpty())
                navigator.pushDialog(new QLabel("dialog"), Qt::black);
            else if (route == "/video_detail")
                navigator.pushNamed(route, runtime::initVideoItem("v0", "", nullptr));
            else
                navigator.pushNamed(route);
        }
    }
    QStringList names() const {
        QStringList out;
        // The names run from the bottom of the stack to the top, the order in which stack() pushes
        // them.
        for (const toolkit::Route* route : navigator.routes()) out << route->name();
        return out;
    }
    QWidget* top() const { return navigator.currentRoute()->content(); }

    app::RouteTable table;
    std::vector<std::any> arguments;
    // Declared after table and arguments, which its page builders use, so it is destroyed before
    // them.
    toolkit::Navigator navigator{
        [this](const toolkit::RouteSettings& s) { return table.buildPage(s, &navigator); }};
};

TEST_F(LinkNavigationTest, PopRoutesUntilStopsAtTheFirstRouteItsTestAccepts) {
    struct Case {
        const char* what;
        std::initializer_list<const char*> stack;
        // Returns true for the route at which popping stops; that route stays, and those above it
        // are gone.
        bool (*test)(const toolkit::Route&);
        QStringList left;
    };
    // The first two cases share a stack but differ in their test. isOutsideBookChain accepts the
    // dialog at once, so all four routes stay. isOutsideBookDetail refuses the dialog and then
    // /book_detail but accepts /book_search, so four routes become two.
    const Case kCases[] = {
        {"a dialog is outside the book chain",
         {"/book_search", "/book_detail", ""},
         isOutsideBookChain,
         {"/appMain", "/book_search", "/book_detail", ""}},
        {"the dialog and the detail go",
         {"/book_search", "/book_detail", ""},
         isOutsideBookDetail,
         {"/appMain", "/book_search"}},
        {"a detail on top is outside the search",
         {"/book_search", "/book_detail"},
         isOutsideBookSearch,
         {"/appMain", "/book_search", "/book_detail"}},
        {"search pages on top go",
         {"/book_detail", "/book_search", "/book_search"},
         isOutsideBookSearch,
         {"/appMain", "/book_detail"}},
        {"the video chain goes",
         {"/video_search", "/video_detail", "/video_detail"},
         isOutsideVideoDetailChain,
         {"/appMain"}},
        {"a book page is outside the video chain",
         {"/book_detail"},
         isOutsideVideoDetailChain,
         {"/appMain", "/book_detail"}},
        {"the main page stays",
         {"/book_detail", "/book_detail"},
         isOutsideVideoDetail,
         {"/appMain", "/book_detail", "/book_detail"}},
        {"video details and dialogs go",
         {"/video_search", "/video_detail", ""},
         isOutsideVideoDetail,
         {"/appMain", "/video_search"}},
        {"video searches go",
         {"/video_search", "/video_search"},
         isOutsideVideoSearch,
         {"/appMain"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The cases share one navigator, so each begins by going back to the main page alone.
        navigator.popUntil(QStringLiteral("/appMain"));
        stack(c.stack);
        popRoutesUntil(top(), c.test);
        EXPECT_EQ(names(), c.left);
    }
    EXPECT_EQ(popRoutesUntil(nullptr, isOutsideBookChain), 0);  // no navigator: nothing
}

class RouterOverNavigatorTest : public LinkNavigationTest {
protected:
    // The category with id "5" belongs to the site itself, so a link that gives just this id can
    // still be resolved to the name "Films".
    RouterOverNavigatorTest() {
        runtime::SiteCategory kept;
        kept.typeId = "5";
        kept.name = "Films";
        runtime::setHomeCategories(*site, {kept});
    }
    // The router's page for the page on top, as a detail page would make it.
    std::shared_ptr<NavigatorLinkPage> pageOnTop(std::optional<BookType> kind) {
        // Made afresh for each link, since the previous link may have removed the page that was on
        // top.
        return std::make_shared<NavigatorLinkPage>(top(), kind);
    }
    void routeBook(const QString& target) {
        const auto page = pageOnTop(BookType::Comic);
        runTask(runtime::routeBookItemId(sites.call(), page, book, Value(1), target));
    }
    void routeVideo(const QString& target) {
        const auto page = pageOnTop(std::nullopt);
        runTask(runtime::routeVideoItemId(sites.call(), page, video, target));
    }
    // Works only when the last page built took a RouteArgumentMap: another argument type makes the
    // outer cast throw, and a missing key makes at() throw. T must be exactly the stored type. The
    // result refers into arguments, so use it before another page is pushed.
    template <class T>
    const T& lastArgument(const char* key) const {
        return *std::any_cast<T>(
            &std::any_cast<const RouteArgumentMap&>(arguments.back()).at(QString::fromLatin1(key)));
    }

    runtime::test::FakeSites sites;
    // Declared before the book and the video, whose initialisers take it.
    runtime::SitePtr site = runtime::test::makeSite("s");
    runtime::BookItem book = runtime::initBookItem("b1", "Book", site);
    runtime::VideoItem video = runtime::initVideoItem("v1", "Video", site);
};

TEST_F(RouterOverNavigatorTest, BookLinksReplaceThePagesTheirTestRemoves) {
    stack({"/book_search", "/book_detail"});
    routeBook("d:b2");  // a detail link replaces the detail and the search below it
    EXPECT_EQ(names(), (QStringList{"/appMain", "/book_detail"}));
    EXPECT_EQ(lastArgument<runtime::BookItem>("book").id, "b2");
    EXPECT_EQ(lastArgument<BookType>("bkType"), BookType::Comic);

    routeBook("ssr:word");  // over a detail, a search link that removes searches only
    EXPECT_EQ(names(), (QStringList{"/appMain", "/book_detail", "/book_search"}));
    EXPECT_EQ(lastArgument<QString>("wd"), "word");
    EXPECT_EQ(lastArgument<QStringList>("ss"), QStringList{"s"});
    EXPECT_EQ(lastArgument<BookType>("bkType"), BookType::Comic);

    routeBook(R"(c:{"id": "5", "name": "Kept"})");  // replaces the search and the detail
    EXPECT_EQ(names(), (QStringList{"/appMain", "/book_subcate"}));
    // The name comes from the link itself: the site's own category with id "5" is called "Films".
    EXPECT_EQ(lastArgument<runtime::SiteCategory>("cate").name, "Kept");
}

TEST_F(RouterOverNavigatorTest, ScriptAnswersCloseOrReopenTheDetail) {
    // The site "s" answers the function named in a js: link with this text, and the router acts on
    // the answer.
    sites.answer("s", "closeIt", "close");
    sites.answer("s", "again", "reload");
    stack({"/book_search", "/book_detail", "/book_detail"});
    routeBook(R"(js:{"func": "again"})");
    EXPECT_EQ(names(), (QStringList{"/appMain", "/book_search", "/book_detail"}));
    // The pages pushed by stack() carry no book, so finding "b1" here shows that the remaining
    // detail was built anew, in place of the two that were there.
    EXPECT_EQ(lastArgument<runtime::BookItem>("book").id, "b1");
    stack({""});
    routeBook(R"(js:{"func": "closeIt"})");  // the dialog and the detail close
    EXPECT_EQ(names(), (QStringList{"/appMain", "/book_search"}));
}

TEST_F(RouterOverNavigatorTest, VideoCategoryLinksOpenTheSubCategoryInPlaceOrAbove) {
    stack({"/video_search", "/video_detail"});
    routeVideo(R"(cr:{"id": "5"})");  // above the detail, which stays
    EXPECT_EQ(names(),
              (QStringList{"/appMain", "/video_search", "/video_detail", "/video_subcate"}));
    // The link held just the id "5"; the name was looked up among the home categories set by the
    // fixture.
    EXPECT_EQ(std::any_cast<runtime::SiteCategory>(arguments.back()).name, "Films");
    // Takes the sub-category away so that the next link again starts from the video detail.
    navigator.pop();
    routeVideo(R"(c:{"id": "9", "name": "Built", "filter": [{"key": "y", "init": "1",
                  "value": [{"n": "One", "v": "1"}]}]})");
    EXPECT_EQ(names(), (QStringList{"/appMain", "/video_subcate"}));
    // This cast returns a copy, kept alive by the reference, so pages pushed later do not disturb
    // it. The cast to a reference further down reads the entry inside arguments instead.
    const auto& built = std::any_cast<runtime::SiteCategory>(arguments.back());
    EXPECT_EQ(built.typeId, "9");
    // The filter's "init" value becomes the selection for its key: key "y" with init "1" gives
    // {"y": "1"}.
    EXPECT_EQ(built.selectedValues, (base::ValueMap{{"y", "1"}}));
    routeVideo("s:word");
    EXPECT_EQ(names(), (QStringList{"/appMain", "/video_subcate", "/video_search"}));
    const auto& search = std::any_cast<const RouteArgumentMap&>(arguments.back());
    // The ssr: book search above carried both a site list and a book kind; a video s: search
    // carries neither.
    EXPECT_EQ(search.count("ss"), 0u);
    EXPECT_EQ(search.count("bkType"), 0u);
}

TEST_F(RouterOverNavigatorTest, APageThatHasGoneMovesNothing) {
    stack({"/book_detail"});
    const auto page = pageOnTop(BookType::Read);
    navigator.pop();
    // A widget released with deleteLater() goes only when its DeferredDelete event is delivered.
    // Sending these events now makes sure the link page outlives the widget it was made for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page->pushRoute({QStringLiteral("/book_search"), runtime::RouteTest::SearchOnly,
                     runtime::SearchRouteArgs{}, Value(0)});
    page->popWhile(runtime::RouteTest::ThisDetail);
    EXPECT_EQ(names(), QStringList{"/appMain"});

    // A book route from a page without a kind is dropped.
    stack({"/video_detail"});
    pageOnTop(std::nullopt)
        ->pushRoute({QStringLiteral("/book_search"), runtime::RouteTest::SearchOnly,
                     runtime::SearchRouteArgs{}, Value(0)});
    EXPECT_EQ(names(), (QStringList{"/appMain", "/video_detail"}));
}

}  // namespace
}  // namespace quenlo::pages::links
