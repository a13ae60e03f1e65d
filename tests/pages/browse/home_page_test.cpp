/*
 * Checks the home page: which site it takes, how it loads that site's categories, and how it leads
 * on to other pages. Building a home starts its load, so sites, answers and the stored choice have
 * to be set up before that; the tests then spin until the state is loaded or failed. The chosen
 * site goes into the settings under a key for each kind of home, and the tests read it back from
 * there. Other tests cover late replies, failing storage, pushed text, the look of the tabs and
 * the site chooser, whose size and scroll offset are also checked as plain functions.
 */
#include "pages/browse/home_page.h"
#include "app/shell/main_page.h"
#include "app/ui/empty_state_view.h"
#include "browse_test_support.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/site_chooser.h"
#include "support/failing_vfs.h"
#include "toolkit/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>

namespace quenlo::pages::browse::test {
namespace {

// Makes the reply to a "home" call: the id "1" becomes a category named "C1". Without ids the
// class list is there but empty, which the home treats as a failed load.
Value homeReply(const QStringList& typeIds) {
    ValueList classes;
    for (const QString& id : typeIds)
        classes.push_back(ValueMap{{"type_id", id}, {"type_name", "C" + id}});
    return ValueMap{{"class", classes}};
}

// Sites are entered in the registry directly, so a test has to add them before it builds its home.
class HomeTest : public BrowseFixture {
protected:
    // Appends in the given order, and the order counts: the first site is the fallback and
    // chooseSite() takes an index.
    void addVideoSites(const QStringList& keys) {
        for (const QString& key : keys) registry.config.video.sites.push_back(makeSite(key));
    }
    // The default "(none)" keeps a setting that was never written apart from one that holds an
    // empty text.
    QString stored(const QString& key) {
        return runTask(settings.readSetting<QString>(key, QString("(none)")));
    }
    void saveRecord(app::RecordStore& store, const QString& site, const QString& vid) {
        runTask(app::saveRecord(store, app::recordForItem({site, vid, "N" + vid, "", {}})));
    }
};

TEST_F(HomeTest, AStaleStoredKeyGivesTheFirstSiteWhoseKeyIsStored) {
    addVideoSites({"a", "b"});
    sites.answer("a", "home", homeReply({"1", "2"}));
    // Names a site that is not in the list, as a choice stored under an earlier configuration
    // would.
    runTask(settings.writeSetting(QString("home_site_vod"), Value(QString("gone"))));
    HomePage page(services, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Loaded; }))
        << "the first site's categories";
    EXPECT_EQ(page.titleText(), "A");
    // The fallback is written back and replaces the stale key.
    EXPECT_EQ(stored("home_site_vod"), "a");
    EXPECT_EQ(page.tabBar()->count(), 2);
    EXPECT_TRUE(page.tabBar()->isVisibleTo(&page));
    ASSERT_EQ(page.categoryPages().size(), 2u);
    EXPECT_EQ(page.categoryPages()[1]->category().typeId, "2");
    // A reload that gives the same categories keeps each category's page and its state.
    const std::vector<CategoryListPage*> before = page.categoryPages();
    page.state().reloadCurrentSite();
    ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Loaded; }));
    // Compares pointers, so the pages must be the same objects and not new ones for the same
    // categories.
    EXPECT_EQ(page.categoryPages(), before);
}

TEST_F(HomeTest, TheStoredSiteIsTakenAndRecordsOfOtherSitesAreLeftOut) {
    addVideoSites({"a", "b"});
    // The push site is kept apart from the list of sites, yet its records count as known.
    registry.config.video.pushAgent = makeSite("push_agent");
    sites.answer("b", "home", homeReply({"1"}));
    saveRecord(stores.video, "b", "1");
    saveRecord(stores.video, "push_agent", "2");
    saveRecord(stores.video, "elsewhere", "3");
    // Empties the store in memory and leaves the table alone, so the records checked below must
    // have been read back by the home's start.
    stores.video.replaceRecords({});
    runTask(settings.writeSetting(QString("home_site_vod"), Value(QString("b"))));
    HomePage page(services, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Loaded; })) << "site b";
    EXPECT_EQ(page.titleText(), "B");
    QStringList vids;
    for (const auto& record : stores.video.records()) vids << record->vid;
    vids.sort();  // saved within one millisecond: their order is not the point here
    EXPECT_EQ(vids, (QStringList{"1", "2"}));
    // The record of the unknown site is left out of the store but not deleted: three rows stay,
    // two are loaded.
    EXPECT_EQ(app::loadHistoryRecordsNow(database, "vod_records").size(), 3u);
    // One category: its page alone, no tab bar.
    EXPECT_FALSE(page.tabBar()->isVisibleTo(&page));
    EXPECT_EQ(page.categoryPages().size(), 1u);
    // With a push site: history, push, search.
    EXPECT_TRUE(page.action("push"));
    EXPECT_TRUE(page.action("history") && page.action("search"));
}

// Switching twice in quick succession leaves two loads running; only the last one may fill the
// page.
TEST_F(HomeTest, ASecondSwitchDropsTheFirstLoadWithOneDebugLine) {
    addVideoSites({"a", "b", "c"});
    sites.answer("a", "home", homeReply({"1"}));
    // Site b answers after 40 ms and c after 10 ms, so the dropped load ends last and would
    // overwrite c's categories if it were still listened to.
    sites.answer("b", "home", homeReply({"x"}), 40);
    sites.answer("c", "home", homeReply({"y", "z"}), 10);
    HomePage page(services, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Loaded; }));
    EXPECT_FALSE(page.action("push"));
    // Opened after the first load, so the log holds only what the two switches write.
    base::LogCapture log;
    page.state().chooseSite(1);
    EXPECT_EQ(page.state().status(), HomeStatus::Loading);
    page.state().chooseSite(2);
    // Waits for b's late reply as well; checking as soon as c is loaded would miss an overwrite.
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 0; })) << "both replies";
    ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Loaded; }));
    EXPECT_EQ(page.categoryPages().size(), 2u);
    EXPECT_EQ(page.categoryPages()[0]->category().typeId, "y");
    // One line for b and none for c; the text uses the site's name "B", not its key.
    EXPECT_EQ(log.messages(base::LogLevel::Debug), QStringList{"cancel async site B loaded!"});
    EXPECT_EQ(stored("home_site_vod"), "c");
}

TEST_F(HomeTest, AnEmptyClassListShowsTheErrorViewWhoseReloadLoadsAgain) {
    addVideoSites({"a"});
    sites.answer("a", "home", homeReply({}));
    HomePage page(services, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Failed; }));
    // The cast gives null when the body is another kind of view, which the next assertion catches.
    auto* error = qobject_cast<app::EmptyStateView*>(page.body());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->messageLabel()->text(), "加载分类失败");
    // Replaced before the click, so the reload gets five categories where the first load got none.
    sites.answer("a", "home", homeReply({"1", "2", "3", "4", "5"}));
    error->buttons().at(0)->click();
    ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Loaded; }));
    EXPECT_EQ(page.tabBar()->count(), 5);
}

// The home stores the site it takes before it loads; a store that cannot take the write (or a
// row of the wrong type under the key) leaves the choice unsaved and the home loads all the same.
TEST_F(HomeTest, AHomeLoadsWhenItsSiteChoiceCannotBeStored) {
    // Three ways in which storing the choice fails: a row of an unexpected type, a connection that
    // refuses writes, and a full disk.
    enum class Fault { WrongType, ReadOnly, FullDisk };
    for (Fault fault : {Fault::WrongType, Fault::ReadOnly, Fault::FullDisk}) {
        SCOPED_TRACE(int(fault));
        // The rounds share one fixture, so sites and settings are cleared first; a choice left
        // from the round before would hide the fault.
        registry.config.video.sites.clear();
        addVideoSites({"a", "b"});
        sites.answer("a", "home", homeReply({"1", "2"}));
        database.deleteAllRowsNow("app_pref");
        // Optional, because just one round needs the disk fault, and declared outside the inner
        // block so that it lasts longer than the page.
        std::optional<quenlo::test::ScopedDiskFault> disk;
        if (fault == Fault::WrongType)
            database.insertRowNow("app_pref", {{"k", "home_site_vod"}, {"v", "2:5"}});
        // SQLite refuses changes on this connection while query_only is on; reading goes on as
        // before.
        if (fault == Fault::ReadOnly) database.connection().execute("PRAGMA query_only = 1");
        if (fault == Fault::FullDisk) disk.emplace(quenlo::test::DiskFault::Full);
        {
            // The inner block destroys the page while the fault still holds, so its whole life is
            // spent under it.
            HomePage page(services, std::nullopt);
            ASSERT_TRUE(spinUntil([&] { return page.state().status() == HomeStatus::Loaded; }))
                << "the home did not load";
            EXPECT_EQ(page.titleText(), "A");
            EXPECT_EQ(page.tabBar()->count(), 2);
        }
        // Both faults are lifted before the next round, which has to write to the database again.
        disk.reset();
        database.connection().execute("PRAGMA query_only = 0");
    }
}

TEST_F(HomeTest, NoSiteShowsTheNoticeAndLoadsNothing) {
    // The registry has no comic site, so the home has nothing to choose from and shows the notice
    // right after it is built, without spinning the loop.
    HomePage page(services, app::BookType::Comic);
    auto* notice = qobject_cast<app::EmptyStateView*>(page.body());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->messageLabel()->text(), "站源数据列表为空");
    ASSERT_EQ(notice->buttons().size(), 2u);
    EXPECT_EQ(notice->buttons()[0]->text(), "去设置");
    EXPECT_EQ(notice->buttons()[1]->text(), "重新加载");
    // Not even a "home" call is made without a site.
    EXPECT_TRUE(sites.calls().empty());
}

TEST_F(HomeTest, NovelAndComicHomesKeepTheirOwnSitesAndKeys) {
    // The two kinds of book have separate site lists, so index 1 means r2 for one home and c2 for
    // the other.
    registry.config.read.sites = {makeSite("r1"), makeSite("r2")};
    registry.config.comic.sites = {makeSite("c1"), makeSite("c2")};
    for (const char* key : {"r1", "r2", "c1", "c2"}) sites.answer(key, "home", homeReply({"1"}));
    // Only the comic home starts with a key that matches no site; the novel home starts with none
    // stored.
    runTask(settings.writeSetting(QString("home_site_comic"), Value(QString("nothing"))));
    HomePage novels(services, app::BookType::Read);
    HomePage comics(services, app::BookType::Comic);
    ASSERT_TRUE(spinUntil([&] {
        return novels.state().status() == HomeStatus::Loaded &&
               comics.state().status() == HomeStatus::Loaded;
    }));
    novels.state().chooseSite(1);
    // The write runs as a task, so the test waits for it instead of reading once.
    ASSERT_TRUE(spinUntil([&] { return stored("home_site_read") == "r2"; }));
    // Written when the comic home fell back to its first site; the switch in the novel home did
    // not touch it.
    EXPECT_EQ(stored("home_site_comic"), "c1");
    EXPECT_EQ(comics.titleText(), "C1");
    EXPECT_FALSE(comics.action("push"));
}

TEST_F(HomeTest, ActionsAndTheChooserOpenTheirRoutesOverTheNavigator) {
    registry.config.comic.sites = {makeSite("c1"), makeSite("c2")};
    sites.answer("c1", "home", homeReply({"1"}));
    sites.answer("c2", "home", homeReply({"2"}));
    std::vector<toolkit::RouteSettings> opened;
    // Set by the route factory; the navigator gets the page and the test only looks at it.
    HomePage* home = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings& route) -> QWidget* {
        opened.push_back(route);
        if (route.name == "/") return home = new BookHomePage(services, app::BookType::Comic);
        return new QWidget;
    });
    navigator.resize(800, 600);
    navigator.pushNamed("/");
    navigator.show();
    ASSERT_TRUE(spinUntil([&] { return home->state().status() == HomeStatus::Loaded; }));
    home->action("history")->click();
    EXPECT_EQ(opened.back().name, "/book_history");
    // The history route serves more than one kind of book, so the kind travels as its argument.
    EXPECT_EQ(std::any_cast<app::BookType>(opened.back().arguments), app::BookType::Comic);
    // Takes the pushed page away so that the next action starts from the home again.
    navigator.pop();
    home->action("search")->click();
    EXPECT_EQ(opened.back().name, "/book_search");
    navigator.pop();
    QListWidget* chooser = home->openSiteChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->currentRow(), 0);
    EXPECT_EQ(chooser->count(), 2);
    // Emits the list's own signal instead of clicking, so the choice does not depend on where the
    // row is drawn.
    emit chooser->itemClicked(chooser->item(1));
    EXPECT_EQ(navigator.routes().size(), 1u);  // the dialog closed
    ASSERT_TRUE(spinUntil([&] { return home->titleText() == "C2"; }));
    // Both parts are needed: the title changes at the switch, before the new site's categories
    // have come.
    ASSERT_TRUE(spinUntil([&] {
        return home->state().status() == HomeStatus::Loaded &&
               home->categoryPages().at(0)->category().typeId == "2";
    }));
}

TEST_F(HomeTest, TheTitleStartsRightOfTheMainPagesMenuButton) {
    addVideoSites({"v1"});
    sites.answer("v1", "home", homeReply({"1"}));
    VideoHomePage home(services);
    home.resize(800, 600);
    home.show();
    ASSERT_TRUE(spinUntil([&] { return home.state().status() == HomeStatus::Loaded; }));
    // Mapped into the home's coordinates, because the button's own x would be relative to its
    // parent.
    EXPECT_GE(home.titleButton()->mapTo(&home, QPoint(0, 0)).x(), app::kMenuButtonRoom);
}

TEST_F(HomeTest, CategoryTabsAreFlatInTheThemeAndStartAtThePagePadding) {
    const app::AppTheme& theme = app::builtInThemes()[0][0];
    const AppliedTheme applied(theme);
    addVideoSites({"v1"});
    sites.answer("v1", "home", homeReply({"1", "2", "3"}));
    VideoHomePage home(services);
    home.resize(720, 400);
    home.show();
    ASSERT_TRUE(spinUntil([&] { return home.state().status() == HomeStatus::Loaded; }));
    // Lets the layout after the load settle before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = home.grab().toImage();
    QTabBar* bar = home.tabBar();
    const QColor ground = theme.scheme.color(app::ColorRole::Background);
    // tabRect() is relative to the tab bar, while the picture shows the whole home, so the corner
    // is moved into the home's coordinates.
    auto tabBox = [&](int i) {
        return QRect(bar->mapTo(&home, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
    };
    // The text of each tab: where it starts, and its colour (the pixel farthest from the page's).
    auto inkOf = [&](int i) {
        const QRect box = tabBox(i);
        const QImage part = shot.copy(box);
        const QRect ink = inkBox(part, ground);
        // Starts at distance 0 from the ground, so any stronger pixel replaces it. This finds the
        // full text colour and passes over the paler pixels at the edges of the letters.
        QColor strongest = ground;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                if (colourDistance(part.pixelColor(x, y), ground) >
                    colourDistance(strongest, ground))
                    strongest = part.pixelColor(x, y);
        // The ink was found in a cut-out, so it is moved back to page coordinates before its left
        // edge is compared.
        return std::pair{ink.translated(box.topLeft()), strongest};
    };
    const auto [firstText, selectedColour] = inkOf(0);
    ASSERT_FALSE(firstText.isNull()) << "the first tab's text is drawn";
    EXPECT_GE(firstText.left(), categoryPagePadding())
        << "the first tab's text starts at x = " << firstText.left();
    // A distance of up to 40 is allowed, because thin strokes may never reach the full theme
    // colour.
    EXPECT_LE(colourDistance(selectedColour, theme.scheme.color(app::ColorRole::Primary)), 40);
    const auto [secondText, otherColour] = inkOf(1);
    EXPECT_LE(colourDistance(otherColour, theme.scheme.color(app::ColorRole::OnBackground)), 40);
    // The selected tab's indicator lies under its text in the primary colour.
    const QRect first = tabBox(0);
    // Sampled in the last row of the tab at its centre, where the indicator runs.
    EXPECT_LE(colourDistance(shot.pixelColor(first.center().x(), first.bottom()),
                             theme.scheme.color(app::ColorRole::Primary)),
              40);
    // It starts at the page padding too, where the chips and cards below start.
    int indicatorLeft = 0;
    // Goes right along that row until the primary colour appears, at most to the tab's centre,
    // which the check above has shown to be primary.
    while (indicatorLeft < first.center().x() &&
           colourDistance(shot.pixelColor(indicatorLeft, first.bottom()),
                          theme.scheme.color(app::ColorRole::Primary)) > 40)
        ++indicatorLeft;
    EXPECT_GE(indicatorLeft, categoryPagePadding());
    // No frame of the native style: above the text, the tabs show the page's own colour.
    for (int x = tabBox(0).left(); x <= tabBox(2).right(); ++x)
        EXPECT_LE(colourDistance(shot.pixelColor(x, first.top() + 1), ground), 12) << "x = " << x;
}

// The load belongs to the page, so destroying the page has to cancel it and not leave it waiting.
TEST_F(HomeTest, AHomeThatClosesWhileItsLoadRunsCancelsIt) {
    addVideoSites({"a"});
    sites.answer("a", "home", homeReply({"1"}), 30);
    base::LogCapture log;
    auto page = std::make_unique<HomePage>(services, std::nullopt);
    // The page may be closed only once the call has gone out; closed earlier there would be no
    // late reply to test.
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 1; })) << "the home call";
    page.reset();
    // Checked without spinning: the line is written during the destruction, before the reply
    // comes.
    EXPECT_EQ(log.messages(base::LogLevel::Debug), QStringList{"cancel async site A loaded!"});
    // The reply still arrives after the page is gone, and the test stays alive until then so that
    // touching the dead page would show.
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 0; })) << "the late reply";
}

TEST_F(HomeTest, APushedTextOpensItsDetailWhenTheSiteSupportsIt) {
    addVideoSites({"a"});
    registry.config.video.pushAgent = makeSite("push_agent");
    // Agrees only to the text with its spaces, so a text trimmed before the call would be refused.
    sites.answerWith("push_agent", "support",
                     [](const ValueList& args) { return Value(args.at(0).toText() == " link "); });
    std::vector<toolkit::RouteSettings> opened;
    HomePage* home = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings& route) -> QWidget* {
        opened.push_back(route);
        if (route.name == "/") return home = new VideoHomePage(services);
        return new QWidget;
    });
    navigator.pushNamed("/");
    base::LogCapture log;
    // The home asks the push site only about text that is more than blanks; this goes straight to
    // the message for the user.
    QApplication::clipboard()->setText("   ");  // blank: the script is not asked
    runTask(home->openPushedItem());
    EXPECT_TRUE(std::none_of(sites.calls().begin(), sites.calls().end(),
                             [](const auto& call) { return call.function == "support"; }));
    // No toast host exists in this test, so the message ends up in the debug log, where it can be
    // read.
    EXPECT_EQ(log.messages(base::LogLevel::Debug),
              QStringList{"toast without a toast host: 未检测到支持的推送数据!"});
    QApplication::clipboard()->setText(" link ");
    runTask(home->openPushedItem());
    ASSERT_EQ(opened.back().name, "/video_detail");
    const auto item = std::any_cast<runtime::VideoItem>(opened.back().arguments);
    EXPECT_EQ(item.id, " link ");  // as read, not trimmed
    EXPECT_EQ(item.name, "push");
    // The item belongs to the push site, not to site "a" that the home is showing.
    EXPECT_EQ(item.site->key, "push_agent");
}

// The chooser opens at the top and scrolls the current site to the middle of the list's height
// less 40, in steps over about 200 ms rather than in one jump.
TEST_F(HomeTest, TheChooserScrollsToTheCurrentSiteOverTwoHundredMilliseconds) {
    QStringList keys;
    for (int i = 0; i < 40; ++i) keys << QStringLiteral("s%1").arg(i);
    addVideoSites(keys);
    // Only s19 is given an answer, so the home loads just when it really takes the stored site.
    sites.answer("s19", "home", homeReply({"1"}));
    runTask(settings.writeSetting(QString("home_site_vod"), Value(QString("s19"))));
    HomePage* home = nullptr;
    // One page is enough here, so the factory ignores the route it is asked for.
    toolkit::Navigator navigator([&](const toolkit::RouteSettings&) -> QWidget* {
        return home = new VideoHomePage(services);
    });
    navigator.resize(800, 600);
    navigator.pushNamed("/");
    navigator.show();
    ASSERT_TRUE(spinUntil([&] { return home->state().status() == HomeStatus::Loaded; }));
    ASSERT_EQ(home->titleText(), "S19");
    QListWidget* chooser = home->openSiteChooser();
    ASSERT_TRUE(chooser);
    QScrollBar* bar = chooser->verticalScrollBar();
    QList<int> seen;
    // Records each value on the way; the last one alone could not tell a scroll from a jump.
    QObject::connect(bar, &QScrollBar::valueChanged, [&](int v) { seen << v; });
    EXPECT_EQ(bar->value(), 0);
    // Row 19 of 40, rows 56 px high, in a view 40 px less than the list's height. The bar cannot
    // go past its maximum, so the target is capped there too.
    const double target =
        std::min<double>(siteListScrollOffset(19, 40, 56, chooser->height() - 40), bar->maximum());
    ASSERT_GT(target, 0);
    // The bar holds whole numbers while the target may end in a half, hence the rounding.
    ASSERT_TRUE(spinUntil([&] { return bar->value() == int(std::lround(target)); }))
        << "at " << bar->value() << ", not " << target;
    // Three or more changes, the first of them strictly between 0 and the target, mean that the
    // list moved in steps.
    EXPECT_GE(seen.size(), 3) << "a jump, not a scroll";
    EXPECT_GT(seen.front(), 0);
    EXPECT_LT(seen.front(), target);
}

// A long site name is cut at the edge of the room the bar leaves: the page keeps its width and
// the title ends before the actions.
TEST_F(HomeTest, ALongSiteNameIsCutAtTheBarsRoom) {
    // The name has 120 wide characters, far more than fit into 400 px.
    registry.config.video.sites = {makeSite("v1", QString(120, QChar(0x5F71)))};
    sites.answer("v1", "home", homeReply({"1"}));
    VideoHomePage home(services);
    home.resize(400, 600);
    home.show();
    ASSERT_TRUE(spinUntil([&] { return home.state().status() == HomeStatus::Loaded; }));
    // The title keeps the full name; only its drawing is cut.
    EXPECT_EQ(home.titleText().size(), 120);
    // A title that asked for the room of its whole text would raise the page's smallest width and
    // push the window wider.
    EXPECT_LE(home.minimumSizeHint().width(), 400);
    EXPECT_EQ(home.width(), 400);
    QAbstractButton* first = home.action("history");
    ASSERT_TRUE(first);
    // The geometry is settled by a later layout pass, so the test waits for it rather than
    // checking once.
    ASSERT_TRUE(spinUntil([&] {
        return home.titleButton()->geometry().right() < first->geometry().left();
    })) << "title to "
        << home.titleButton()->geometry().right() << ", history at " << first->geometry().left();
}

// The chooser's list is as wide as the app's window asks for, whatever the size of the display
// it lies on: 0.8 of the height in landscape, the width (less the dialog's 40 px sides) in
// portrait.
struct ChooserWindow {
    QSize window;
    int listWidth;
};

// Takes the home fixture and adds a window size with the list width expected for it.
class SiteChooserWidthTest : public HomeTest, public testing::WithParamInterface<ChooserWindow> {};

TEST_P(SiteChooserWidthTest, FollowsTheWindow) {
    addVideoSites({"s1", "s2"});
    sites.answer("s1", "home", homeReply({"1"}));
    HomePage* home = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings&) -> QWidget* {
        return home = new VideoHomePage(services);
    });
    // Sized before the first route is pushed, so the chooser's width follows from this window
    // alone.
    navigator.resize(GetParam().window);
    navigator.pushNamed("/");
    navigator.show();
    ASSERT_TRUE(spinUntil([&] { return home->state().status() == HomeStatus::Loaded; }));
    QListWidget* chooser = home->openSiteChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->width(), GetParam().listWidth);
}

// Landscape takes 0.8 of the height: 450 gives 360 and 720 gives 576. Portrait takes the width
// less 40 px on each side: 400 - 80 = 320.
INSTANTIATE_TEST_SUITE_P(HomeTest, SiteChooserWidthTest,
                         testing::Values(ChooserWindow{{800, 450}, 360},
                                         ChooserWindow{{1280, 720}, 576},
                                         ChooserWindow{{400, 800}, 320}),
                         [](const testing::TestParamInfo<ChooserWindow>& info) {
                             // Gives names such as W800xH450; test names may hold only letters,
                             // digits and underscores, so the sizes are joined with letters.
                             return QStringLiteral("W%1xH%2")
                                 .arg(info.param.window.width())
                                 .arg(info.param.window.height())
                                 .toStdString();
                         });

TEST(SiteChooser, SizeAndScrollOffset) {
    EXPECT_EQ(siteChooserRowCount(1280, 720), 12);
    EXPECT_EQ(siteChooserRowCount(400, 800), 8);
    EXPECT_DOUBLE_EQ(siteChooserWidth(1280, 720), 576);
    // The full 400 in portrait: the function does not take off the dialog's sides, which is why
    // the list itself measures 320 in the same window.
    EXPECT_DOUBLE_EQ(siteChooserWidth(400, 800), 400);
    struct Case {
        int index;
        int count;
        double row;
        double view;
        double offset;
    };
    // The offset centres the row and is then kept within the list. Row 19 starts at 19 * 48 = 912,
    // less (400 - 48) / 2 = 176 gives 736. Row 39 would give 1696 but stops at 40 * 48 - 400 =
    // 1520. Row 0 would be negative and stays at 0, as does row 3 of 5, where the 240 px of rows
    // fit the view.
    const Case cases[] = {
        {19, 40, 48, 400, 736}, {0, 40, 48, 400, 0}, {39, 40, 48, 400, 1520}, {3, 5, 48, 400, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(siteListScrollOffset(c.index, c.count, c.row, c.view), c.offset)
            << c.index;
}

}  // namespace
}  // namespace quenlo::pages::browse::test
