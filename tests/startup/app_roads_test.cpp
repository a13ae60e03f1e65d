// The user's roads through the whole app over the built-in demo configuration: the real start-up
// (records database, script host with every API, loopback server, the demo site scripts of the
// build's bundle, real libmpv), the real route table and offscreen widgets. Each test walks one
// road the way a user's taps do and waits a bounded time at every step.

#include "startup_fixture.h"

#include "app/app_enums.h"
#include "app/record_store.h"
#include "base/app_log.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/history_page.h"
#include "pages/browse/home_page.h"
#include "pages/browse/search_page.h"
#include "pages/browse/search_result_grid.h"
#include "pages/browse/sub_category_page.h"
#include "pages/detail/video_detail_page.h"
#include "pages/drive/pan_home_page.h"
#include "pages/player/video_player_page.h"
#include "player/player_facade.h"
#include "support/temp_home.h"
#include "toolkit/icon_table.h"
#include "toolkit/paged_list_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenlo::startup::test {
namespace {

using namespace std::chrono_literals;
using pages::browse::CategoryListPage;
using pages::browse::HomePage;
using quenlo::test::spinUntil;

// Site script calls go through the script host and the loopback server: a step gets more time
// than an in-process wait.
constexpr auto kStep = 10s;

class AppRoadsTest : public StartupFixture {
protected:
    static void SetUpTestSuite() {
        StartupFixture::SetUpTestSuite();
        base::setMinimumLogLevel(base::LogLevel::Error);
    }

    void SetUp() override {
        // A home of its own per test: a new records database, settings and caches, as on a
        // first start.
        ASSERT_TRUE(home.isValid());
        for (const auto& [name, folder] : {std::pair{"HOME", ""},
                                           {"XDG_CONFIG_HOME", "/.config"},
                                           {"XDG_DATA_HOME", "/.local/share"},
                                           {"XDG_CACHE_HOME", "/.cache"}}) {
            const char* before = std::getenv(name);
            savedEnvironment.emplace_back(
                name, before ? std::optional<std::string>(before) : std::nullopt);
            setenv(name, (home.path() + QString::fromLatin1(folder)).toLocal8Bit().constData(), 1);
        }
        options.bundleFolder = QStringLiteral(QUENLO_BUNDLE);
        services = std::make_unique<AppServices>(options);
        main = startDemo(*services);
        ASSERT_NE(main, nullptr) << "the splash did not give way to the main page";
        ASSERT_TRUE(services->currentConfig().config) << "the demo configuration did not load";
        // The first start of the day shows its notice over the main page; the user closes it.
        ASSERT_TRUE(spinUntil([&] { return navigator().routes().size() == 2; }, kStep))
            << "the day's notice: " << routeNames();
        navigator().pop();
    }

    void TearDown() override {
        if (services)
            for (auto* page : services->root().findChildren<pages::detail::VideoDetailPage*>())
                players.push_back(page->playerRef());
        services.reset();
        QCoreApplication::sendPostedEvents();
        // The pages hand their players to later turns of the loop to be disposed; those turns
        // come here, before the next test or the end of the process.
        EXPECT_TRUE(spinUntil(
            [&] {
                for (const auto& player : players)
                    if (!player.expired()) return false;
                return true;
            },
            kStep))
            << "a player was not disposed";
        for (const auto& [name, value] : savedEnvironment) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

    toolkit::Navigator& navigator() { return *services->root().navigator(); }
    // The stack's route names, bottom first ("-" for an unnamed one), for failure messages.
    std::string routeNames() {
        QStringList names;
        for (const toolkit::Route* route : navigator().routes())
            names << (route->name().isEmpty() ? QStringLiteral("-") : route->name());
        return names.join(' ').toStdString();
    }

    // The page of the top route once it is a T (the route's content or inside it); null when
    // none comes within the bound.
    template <class T>
    T* topPage(const QString& route) {
        T* found = nullptr;
        const bool came = spinUntil(
            [&] {
                toolkit::Route* top = navigator().currentRoute();
                if (top == nullptr || top->name() != route || top->content() == nullptr)
                    return false;
                // Some pages are plain widget subclasses: looked for by their C++ type.
                found = dynamic_cast<T*>(top->content());
                for (QWidget* child : top->content()->findChildren<QWidget*>()) {
                    if (found != nullptr) break;
                    found = dynamic_cast<T*>(child);
                }
                return found != nullptr;
            },
            kStep);
        return came ? found : nullptr;
    }

    // The main page's module page `module`, shown as a tap on its tab shows it.
    template <class T>
    T* showModule(app::ModuleName module) {
        const int index = app::moduleTabIndex(module);
        main->onMainTabSelected(index);
        return qobject_cast<T*>(main->modulePage(index));
    }

    // Scrolls the list to its end until it shows `count` items (paging as a user's scroll does).
    static bool scrolledTo(toolkit::PagedListView* list, std::size_t count) {
        return spinUntil(
            [&] {
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
                return list->itemWidgets().size() >= count && !list->controller()->isBusy();
            },
            kStep);
    }

    static void tap(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5));
    }

    // The category page the home shows now, once its first page has come.
    static CategoryListPage* shownCategory(HomePage& home) {
        CategoryListPage* shown = nullptr;
        const bool came = spinUntil(
            [&] {
                const std::vector<CategoryListPage*> pages = home.categoryPages();
                const int index = home.tabBar()->currentIndex();
                if (index < 0 || index >= int(pages.size())) return false;
                shown = pages[std::size_t(index)];
                return !shown->itemIds().isEmpty() && shown->listView()->itemWidgets().size() ==
                                                          std::size_t(shown->itemIds().size());
            },
            kStep);
        return came ? shown : nullptr;
    }

    QTemporaryDir home{quenlo::test::isolatedHome() + "/road-XXXXXX"};
    std::vector<std::pair<const char*, std::optional<std::string>>> savedEnvironment;
    // Taps the card `index` of the home's first category; the detail page once its detail has
    // come, or null.
    pages::detail::VideoDetailPage* openMovie(HomePage& home, int index) {
        CategoryListPage* movies = shownCategory(home);
        if (movies == nullptr || int(movies->listView()->itemWidgets().size()) <= index)
            return nullptr;
        tap(movies->listView()->itemWidgets()[std::size_t(index)]);
        auto* detail = topPage<pages::detail::VideoDetailPage>("/video_detail");
        if (detail == nullptr) return nullptr;
        players.push_back(detail->playerRef());
        return spinUntil([&] { return detail->loadState() == 1; }, kStep) ? detail : nullptr;
    }

    std::unique_ptr<AppServices> services;
    app::MainPage* main = nullptr;
    std::vector<std::weak_ptr<player::PlayerFacade>> players;  // of the pages opened
};

// The video home: the demo site's categories as tabs, the first category paged to its end, a
// year chip narrowing the listing, another tab with its own listing.
TEST_F(AppRoadsTest, TheVideoHomePagesACategoryAndAFilterChangesTheListing) {
    auto* home = showModule<HomePage>(app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->titleText(), "演示影院");
    ASSERT_TRUE(spinUntil([&] { return home->tabBar()->count() == 3; }, kStep))
        << "the demo site's categories";
    EXPECT_EQ(home->tabBar()->tabText(0), "电影");
    EXPECT_EQ(home->tabBar()->tabText(2), "动画");

    CategoryListPage* movies = shownCategory(*home);
    ASSERT_NE(movies, nullptr) << "the first page of the movies";
    ASSERT_TRUE(scrolledTo(movies->listView(), 7)) << "the three pages of the movies";
    EXPECT_EQ(movies->itemIds(), (QStringList{"v01", "v02", "v03", "v04", "v05", "v06", "v07"}));
    EXPECT_EQ(movies->category().page, 3);
    // The covers come from the loopback server's bundle route into the cover cache.
    ASSERT_TRUE(spinUntil(
        [&] { return services->imageCaches()->cache("img_c")->imageCount() >= 6; }, kStep))
        << "the covers did not arrive";
    EXPECT_FALSE(movies->source().hasMorePages());

    // The year group: 全部, 2024, 2023, 2022.
    ASSERT_GE(movies->chips().size(), 2u) << "the year and genre filters";
    ASSERT_EQ(movies->chips()[0].size(), 4u);
    EXPECT_EQ(movies->chips()[0][1]->text(), "2024");
    movies->chips()[0][1]->click();
    ASSERT_TRUE(spinUntil(
        [&] {
            return movies->itemIds() == QStringList{"v01", "v02", "v07"};
        },
        kStep))
        << "the 2024 movies; shown: " << movies->itemIds().join(',').toStdString();

    home->tabBar()->setCurrentIndex(1);
    CategoryListPage* series = shownCategory(*home);
    ASSERT_NE(series, nullptr);
    EXPECT_NE(series, movies);
    ASSERT_TRUE(spinUntil(
        [&] {
            return series->itemIds() == QStringList{"v08", "v09", "v10"};
        },
        kStep));
    home->tabBar()->setCurrentIndex(0);  // the movies kept their filter and listing
    EXPECT_EQ(shownCategory(*home), movies);
    EXPECT_EQ(movies->itemIds(), (QStringList{"v01", "v02", "v07"}));
}

// A card tap opens the detail route with the demo site's detail; the watch history then lists
// the video that was opened.
TEST_F(AppRoadsTest, ACardTapOpensTheDetailAndTheHistoryListsIt) {
    auto* home = showModule<HomePage>(app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    pages::detail::VideoDetailPage* detail = openMovie(*home, 1);
    ASSERT_NE(detail, nullptr) << "the detail route with its detail";
    EXPECT_EQ(detail->detail().item.id, "v02");
    EXPECT_EQ(detail->detail().item.name, "山城夜雨");
    EXPECT_EQ(detail->detail().playLists.size(), 2u);
    app::RecordStore& watched = services->browseServices().records->video;
    ASSERT_TRUE(spinUntil([&] { return !watched.records().empty(); }, kStep)) << "the watch record";

    navigator().pop();
    ASSERT_TRUE(spinUntil([&] { return navigator().currentRoute()->name() == "/appMain"; }))
        << routeNames();
    home->action("history")->click();
    auto* history = topPage<pages::browse::HistoryPage>("/video_history");
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(spinUntil([&] { return history->listView()->itemWidgets().size() == 1; }, kStep))
        << "the opened video in the history";
    EXPECT_EQ(watched.records().front()->vid, "v02");
    EXPECT_EQ(watched.records().front()->name, "山城夜雨");
    // Its tap opens the same detail again.
    tap(history->listView()->itemWidgets()[0]);
    auto* again = topPage<pages::detail::VideoDetailPage>("/video_detail");
    ASSERT_NE(again, nullptr);
    players.push_back(again->playerRef());
    EXPECT_EQ(again->detail().item.id, "v02");
}

// A category link of the detail opens the video sub-category page in its place, listing that
// category of the demo site.
TEST_F(AppRoadsTest, ACategoryLinkOpensTheSubCategoryPage) {
    auto* home = showModule<HomePage>(app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    pages::detail::VideoDetailPage* detail = openMovie(*home, 0);
    ASSERT_NE(detail, nullptr) << "the detail route with its detail";

    detail->onLinkTap(QStringLiteral(R"(c:{"id":"anime"})"));
    auto* sub = topPage<pages::browse::VideoSubCategoryPage>("/video_subcate");
    ASSERT_NE(sub, nullptr) << "the sub-category route";
    EXPECT_EQ(sub->title(), "动画");
    ASSERT_TRUE(spinUntil(
        [&] {
            return sub->list()->itemIds() == QStringList{"v11", "v12"};
        },
        kStep))
        << "shown: " << sub->list()->itemIds().join(',').toStdString();
    // The link replaced the detail: back leads to the main page.
    sub->backButton()->click();
    EXPECT_TRUE(spinUntil([&] { return navigator().currentRoute()->name() == "/appMain"; }))
        << routeNames();
}

// The novel and comic homes list their demo site's books; a tap opens the book detail route with
// the book and its kind.
TEST_F(AppRoadsTest, TheNovelAndComicHomesListTheirBooks) {
    struct Road {
        app::ModuleName module;
        const char* title;
        const char* firstTab;
        app::BookType kind;
        QString firstId;
    };
    for (const Road& road :
         {Road{app::ModuleName::Read, "演示书屋", "小说", app::BookType::Read, "b1"},
          Road{app::ModuleName::Comic, "演示漫画", "连载", app::BookType::Comic, "c1"}}) {
        SCOPED_TRACE(road.title);
        auto* home = showModule<HomePage>(road.module);
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->titleText(), road.title);
        ASSERT_TRUE(spinUntil([&] { return home->tabBar()->count() == 2; }, kStep));
        EXPECT_EQ(home->tabBar()->tabText(0), road.firstTab);
        CategoryListPage* shown = shownCategory(*home);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->itemIds().first(), road.firstId);

        tap(shown->listView()->itemWidgets()[0]);
        ASSERT_TRUE(spinUntil([&] { return navigator().currentRoute()->name() == "/book_detail"; }))
            << "the book detail route";
        const auto* argument =
            std::any_cast<app::RouteArgumentMap>(&navigator().currentRoute()->settings().arguments);
        ASSERT_NE(argument, nullptr);
        EXPECT_EQ(std::any_cast<app::BookType>(argument->at("bkType")), road.kind);
        EXPECT_EQ(std::any_cast<runtime::BookItem>(argument->at("book")).id, road.firstId);
        navigator().pop();
        ASSERT_TRUE(spinUntil([&] { return navigator().currentRoute()->name() == "/appMain"; }))
            << routeNames();
    }
}

// The search page searches every searchable demo site of its kind at once: one tab per site
// that answered, with its count; a word no site knows gives no tab; a result opens its detail.
TEST_F(AppRoadsTest, ASearchShowsATabPerAnsweringSiteAndOpensAResult) {
    auto* home = showModule<HomePage>(app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    home->action("search")->click();
    auto* search = topPage<pages::browse::SearchPage>("/video_search");
    ASSERT_NE(search, nullptr) << "the search route";

    search->searchField()->setText(QStringLiteral("无此片名"));
    search->action("search")->click();
    ASSERT_TRUE(spinUntil([&] { return search->searchState() == -1; }, kStep))
        << "no site found anything";
    EXPECT_EQ(search->tabBar()->count(), 0);

    search->searchField()->setText(QStringLiteral(" 星 "));
    search->action("search")->click();
    // Every one of the demo's seven video sites knows two films with the word.
    const QStringList answering{"演示影院",   "演示片场",   "演示索引",  "演示片库一",
                                "演示片库二", "演示片库三", "演示片库四"};
    ASSERT_TRUE(spinUntil([&] { return search->tabBar()->count() == answering.size(); }, kStep))
        << "one tab per answering site";
    for (int i = 0; i < answering.size(); ++i) {
        EXPECT_EQ(search->tabBar()->tabText(i), answering[i]);
        auto* badge = qobject_cast<QLabel*>(search->tabBar()->tabButton(i, QTabBar::RightSide));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), "2");
    }
    ASSERT_TRUE(spinUntil([&] { return search->progressText().startsWith("d:"); }, kStep));
    ASSERT_EQ(search->resultGrids().size(), size_t(answering.size()));
    pages::browse::SearchResultGrid* grid = search->resultGrids()[0];
    ASSERT_TRUE(spinUntil([&] { return grid->listView()->itemWidgets().size() == 2; }, kStep));
    EXPECT_EQ(grid->itemIds(), (QStringList{"v01", "v04"}));

    tap(grid->listView()->itemWidgets()[1]);
    auto* detail = topPage<pages::detail::VideoDetailPage>("/video_detail");
    ASSERT_NE(detail, nullptr) << "the result's detail";
    players.push_back(detail->playerRef());
    ASSERT_TRUE(spinUntil([&] { return detail->loadState() == 1; }, kStep));
    EXPECT_EQ(detail->detail().item.name, "第七颗卫星");
}

// The drive: into a folder of the demo drive, a video file plays in the drive player page over
// the real player, and its next button plays the folder's next video.
TEST_F(AppRoadsTest, TheDriveOpensAFolderPlaysAFileAndThenTheNext) {
    auto* drive = showModule<pages::drive::PanHomePage>(app::ModuleName::Pan);
    ASSERT_NE(drive, nullptr);
    auto names = [&] { return drive->entryNames(); };
    auto tileOf = [&](const QString& name) -> QWidget* {
        const int index = int(names().indexOf(name));
        const auto& tiles = drive->listView()->itemWidgets();
        return index < 0 || index >= int(tiles.size()) ? nullptr : tiles[std::size_t(index)].data();
    };
    ASSERT_TRUE(spinUntil([&] { return names().contains("视频") && tileOf("视频"); }, kStep))
        << "the drive's root; shown: " << names().join(',').toStdString();
    tap(tileOf("视频"));
    ASSERT_TRUE(spinUntil(
        [&] { return names().contains("测试片一.mp4") && tileOf("测试片一.mp4"); }, kStep))
        << "the folder; shown: " << names().join(',').toStdString();
    EXPECT_EQ(drive->shownPath(), "/视频/");
    EXPECT_EQ(names(), (QStringList{"..", "花絮", "测试片一.mp4", "测试片二.mp4"}));
    ASSERT_EQ(drive->breadcrumbChips().size(), 2u);
    EXPECT_EQ(drive->breadcrumbChips()[1]->text(), "视频");

    tap(tileOf("测试片一.mp4"));
    const std::shared_ptr<player::PlayerFacade> facade = drive->playback().player();
    ASSERT_NE(facade, nullptr) << "a player for the file";
    players.push_back(facade);
    runtime::test::runTask(facade->setOption("ao", "null"));  // before the file's answer comes
    auto* page = topPage<pages::player::VideoPlayerPage>("/pan_player");
    ASSERT_NE(page, nullptr) << "the drive player page";
    auto playing = [&](const QString& clip) {
        const player::PlayerState state = facade->state();
        return !state.playlist.medias.empty() &&
               state.playlist.medias.front().uri().contains(clip) &&
               state.duration > player::Duration(0);
    };
    ASSERT_TRUE(spinUntil([&] { return playing("clip_1.mp4"); }, 15s))
        << "the file loads: " << facade->state().playlist.toText().toStdString();
    // The title is the file's name; on a first start the seek buttons show the speed-up's faces.
    auto* title = page->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "测试片一.mp4");
    const auto faceOf = [&](const char* button) {
        return page->findChild<QToolButton*>(QString::fromLatin1(button))->text();
    };
    EXPECT_EQ(faceOf("seekBack"),
              toolkit::glyphText(toolkit::iconFor(toolkit::IconRole::PlayerSeekBackFast)));
    EXPECT_EQ(faceOf("seekForward"),
              toolkit::glyphText(toolkit::iconFor(toolkit::IconRole::PlayerSeekForwardFast)));

    auto* next = page->findChild<QToolButton*>(QStringLiteral("next"));
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !next->isHidden(); }, kStep)) << "a next file";
    next->click();
    ASSERT_TRUE(spinUntil([&] { return playing("clip_2.mp4"); }, 15s))
        << "the next file loads: " << facade->state().playlist.toText().toStdString();
    EXPECT_EQ(drive->playback().currentFile()->name, "测试片二.mp4");
    EXPECT_EQ(title->text(), "测试片二.mp4");
    EXPECT_TRUE(next->isHidden()) << "the folder's last video";
}

}  // namespace
}  // namespace quenlo::startup::test
