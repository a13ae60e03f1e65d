/*
 * Runs the video and book search pages against fake sites with chosen replies and delays, and
 * checks what is shown, asked and stored. A keyword starts a SearchRun that asks at most six sites
 * at a time, and a site that finds something adds a tab with a count badge and a SearchResultGrid
 * that can load further pages. Replies and stored settings arrive through the event loop, so tests
 * wait with spinUntil before they look. Sites and their replies have to be set up before the
 * search begins. The chooser and focus tests place the page in a Navigator, which creates it
 * through a factory when a route is pushed.
 */
#include "pages/browse/search_page.h"
#include "browse_test_support.h"
#include "pages/browse/item_card_layout.h"
#include "pages/browse/search_result_grid.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"
#include "toolkit/progress_spinner.h"

#include <QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

namespace quenlo::pages::browse::test {
namespace {

// A search reply of `count` items "<key><n>" on `page` of `pageCount` (none: not given).
Value searchReply(const QString& key, int count, std::optional<int> page = std::nullopt,
                  std::optional<int> pageCount = std::nullopt, int first = 0) {
    // Numbering begins at first, so a later page can continue where the one before ended: page 2
    // of three items with first = 3 gives s3, s4 and s5, and no id comes twice.
    ValueList list;
    for (int i = first; i < first + count; ++i)
        list.push_back(ValueMap{{"vod_id", key + QString::number(i)},
                                {"vod_name", key + QString::number(i)},
                                {"vod_pic", ""}});
    ValueMap reply{{"list", list}};
    // Left out, not set to zero, when the caller gives none, so a test can also play a site that
    // says nothing about its paging.
    if (page) reply.insert("page", *page);
    if (pageCount) reply.insert("pagecount", *pageCount);
    return reply;
}

class SearchPageTest : public BrowseFixture {
protected:
    // These pages get no hot word cache; the tests here are about sites and their results.
    SearchServices searchServices() { return SearchServices{services, nullptr}; }
    std::unique_ptr<SearchPage> videoPage(app::RouteArgumentMap arguments = {}) {
        auto page = std::make_unique<VideoSearchPage>(searchServices(), std::move(arguments));
        // The size decides how many cards are in view, and with that which covers are asked for
        // and whether a grid loads its next page by itself.
        page->resize(700, 600);
        page->show();
        return page;
    }
    QString badgeOf(const SearchPage& page, int tab) const {
        // The count sits in a label at the right side of the tab. A tab without one gives an empty
        // string, so a missing badge fails the comparison instead of crashing the test.
        auto* badge = qobject_cast<QLabel*>(page.tabBar()->tabButton(tab, QTabBar::RightSide));
        return badge ? badge->text() : QString();
    }
    QStringList tabNames(const SearchPage& page) const {
        QStringList names;
        for (int i = 0; i < page.tabBar()->count(); ++i) names << page.tabBar()->tabText(i);
        return names;
    }
    QString storedText(const QString& key) {
        // "unset" comes back for a key that was never written, which tells "nothing stored" from a
        // stored empty list.
        return runTask(settings.readSetting<QString>(key, QStringLiteral("unset")));
    }
};

// A tab change takes effect at once (the tab bar does not animate), so a group that lands after
// it only adds its tab: the chosen tab and its grid stay shown.
TEST_F(SearchPageTest, AGroupLandingAfterATabChangeKeepsTheChosenTab) {
    // Sites a and b answer at once and c is held back, which leaves time to change the tab between
    // the two landings.
    for (const char* key : {"a", "b", "c"}) registry.config.video.sites.push_back(makeSite(key));
    sites.answer("a", "search", searchReply("a", 2, 1, 1));
    sites.answer("b", "search", searchReply("b", 2, 1, 1));
    sites.answer("c", "search", searchReply("c", 2, 1, 1), 300);
    auto page = videoPage();
    page->searchField()->setText("w");
    page->action("search")->click();
    ASSERT_TRUE(spinUntil([&] { return page->tabBar()->count() == 2; })) << "a and b";
    page->tabBar()->setCurrentIndex(1);
    // The pointer is kept to show later that the same grid is still in place, not a new one built
    // with equal contents.
    SearchResultGrid* chosen = page->resultGrids()[1];
    ASSERT_TRUE(spinUntil([&] { return page->tabBar()->count() == 3; })) << "c, later";
    EXPECT_EQ(tabNames(*page), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(page->tabBar()->currentIndex(), 1);
    EXPECT_EQ(page->resultGrids()[1], chosen);
    // The current index alone would not show that the grid behind it is the one in view.
    EXPECT_TRUE(chosen->isVisibleTo(page.get()));
    EXPECT_EQ(chosen->itemIds(), (QStringList{"b0", "b1"}));
}

TEST_F(SearchPageTest, TwelveSitesAtMostSixAtATimeWithProgressAndOneTabPerFinder) {
    // The number is padded to two digits, so the keys run from s00 to s11. The delay is 10 + (i x
    // 7 mod 25): site 1 gets 17 and site 4 gets 13, so replies do not land in list order. Sites 0,
    // 3, 6 and 9 find nothing, which leaves eight for the tabs.
    for (int i = 0; i < 12; ++i) {
        const QString key = QStringLiteral("s%1").arg(i, 2, 10, QChar('0'));
        registry.config.video.sites.push_back(makeSite(key));
        // Every third site finds nothing; the others answer in a mixed order.
        sites.answer(key, "search", i % 3 == 0 ? searchReply(key, 0) : searchReply(key, 2, 1, 1),
                     10 + (i * 7 % 25));
    }
    auto page = videoPage();
    QStringList progress;
    // The outer spaces must be gone by the time the sites are asked; the calls are compared with
    // the bare word further down.
    page->searchField()->setText("  星际  ");
    page->action("search")->click();
    EXPECT_EQ(page->searchState(), 1);
    // Right after the click no site has answered yet, and the text has no numbers in it.
    EXPECT_EQ(page->progressText(), "d:");
    ASSERT_TRUE(spinUntil([&] {
        // The condition is checked again and again while the loop runs, so it also serves to
        // collect each new progress text once.
        if (!progress.contains(page->progressText())) progress << page->progressText();
        return page->progressText() == "d:12/12";
    })) << "every site answered";
    // Equality checks both sides: more than six would break the limit, and fewer would mean that
    // free places are not filled.
    EXPECT_EQ(sites.maxInFlight(), 6);
    // The count went up while the run lasted (the loop samples it, so steps may be skipped).
    QList<int> counts;
    // Texts such as "3/12" lose their last three characters and leave 3. The "d:" texts from
    // before and after the count are left out.
    for (const QString& text : progress)
        if (text.endsWith("/12") && !text.startsWith("d:")) counts << text.chopped(3).toInt();
    EXPECT_FALSE(counts.isEmpty()) << progress.join(' ').toStdString();
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << progress.join(' ').toStdString();
    // Neither 0 nor 12 may appear without the "d:" in front, since the counting text is for a run
    // that is partly done.
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](int n) { return n > 0 && n < 12; }))
        << progress.join(' ').toStdString();
    EXPECT_FALSE(page->progressSpinner()->isVisibleTo(page.get())) << "a finished run";
    EXPECT_EQ(page->progressLabel()->text(), "12/12");
    // Eight sites found something: eight tabs, each with the site name and its count.
    ASSERT_EQ(page->tabBar()->count(), 8);
    EXPECT_EQ(page->resultGrids().size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(badgeOf(*page, i), "2");
    EXPECT_EQ(page->body(), page->tabBar()->parentWidget());
    // The arguments are the trimmed keyword, a false flag and the page number, which starts at 1.
    for (const auto& call : sites.calls()) EXPECT_EQ(call.args, (ValueList{"星际", false, 1}));
    for (SearchResultGrid* grid : page->resultGrids())
        EXPECT_TRUE(grid->objectName().contains("_星际_")) << grid->objectName().toStdString();
}

TEST_F(SearchPageTest, CountLabels) {
    struct Case {
        std::size_t count;
        bool hasMore;
        const char* label;
    };
    // A plus says that more pages follow, and 999 is the highest number shown. 1200 therefore
    // gives "999+" although it is the full count, and 1000 with more to come still gets one plus,
    // not two.
    for (const Case& c : {Case{20, true, "20+"}, Case{20, false, "20"}, Case{1200, false, "999+"},
                          Case{999, true, "999+"}, Case{1000, true, "999+"}})
        EXPECT_EQ(SearchPage::countLabel(c.count, c.hasMore), c.label) << c.count;
}

TEST_F(SearchPageTest, AllFailingEndsInTheEmptyNoticeAndAnEmptyKeywordGoesIdle) {
    for (const char* key : {"a", "b"}) {
        registry.config.video.sites.push_back(makeSite(key));
        sites.answer(key, "search", Value());
        // A site that fails still counts as answered, otherwise the progress would never reach 2/2
        // and the notice would not appear.
        sites.failOn(key);
    }
    auto page = videoPage();
    page->runSearch("x");
    ASSERT_TRUE(spinUntil([&] { return page->searchState() == -1; })) << "nothing found";
    EXPECT_EQ(page->progressLabel()->text(), "2/2");
    auto* notice = page->body()->findChild<QLabel*>();
    ASSERT_NE(notice, nullptr);
    // The notice may be built from several labels, so their texts are gathered first and then
    // searched for the message.
    const QStringList texts = [&] {
        QStringList t;
        for (QLabel* l : page->body()->findChildren<QLabel*>()) t << l->text();
        return t;
    }();
    EXPECT_TRUE(texts.contains("未找到相关内容"));
    // A keyword of spaces is empty after trimming. It starts no run and also clears away the
    // failed one, so the state returns from -1 to 0.
    page->runSearch("   ");
    EXPECT_EQ(page->searchState(), 0);
    EXPECT_EQ(page->inputAction(), 0);
    EXPECT_EQ(page->currentRun(), nullptr);
}

TEST_F(SearchPageTest, ATabPagesOnAndAFailedPageShowsARetryAndStopsAsking) {
    registry.config.video.sites = {makeSite("s")};
    int calls = 0;
    bool failing = false;
    // The site has four pages of three items. Page 1 succeeds even while failing is set, so the
    // tab can always appear, and page n starts at item (n - 1) x 3.
    sites.answerWith("s", "search", [&](const ValueList& args) {
        ++calls;
        const int page = int(args[2].toInt());
        if (page > 1 && failing) throw std::runtime_error("the site is down");
        return searchReply("s", 3, page, 4, (page - 1) * 3);
    });
    auto page = videoPage();
    page->runSearch("kw");
    ASSERT_TRUE(spinUntil([&] { return page->resultGrids().size() == 1; })) << "the tab";
    SearchResultGrid* grid = page->resultGrids()[0];
    // Three items came with page 1 of 4, so the label carries the plus.
    EXPECT_EQ(badgeOf(*page, 0), "3+");
    // The few cards leave the end in view: page 2 follows by itself.
    ASSERT_TRUE(spinUntil([&] { return grid->page() >= 2 && !grid->source().isBusy(); }));
    // The wait above also asks for an idle source, so the switch is not thrown in the middle of a
    // request.
    failing = true;
    ASSERT_TRUE(spinUntil([&] {
        return grid->listView()->shownFooterStatus() == toolkit::ListStatus::MoreFailed;
    })) << "the failure row";
    // The failed row is still in view, which is the very condition that loaded page 2 unasked.
    // Without a stop after a failure the grid would ask the broken site again and again.
    const int askedBefore = calls;
    // Waits for the call that would show the fault, bounded.
    EXPECT_FALSE(spinUntil([&] { return calls != askedBefore; }, std::chrono::milliseconds(300)))
        << "a failed tab is not asked again by itself";
    auto* retry = grid->listView()->statusView()->findChild<QAbstractButton*>();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), "重新加载");
    // The site must work again before the click, because the retry asks for the failed page at
    // once.
    failing = false;
    retry->click();
    ASSERT_TRUE(spinUntil([&] { return grid->page() == 4; })) << "the retry and the last page";
    EXPECT_FALSE(grid->source().hasMorePages());
    // Four pages of three items: the failed page was loaded on the retry, neither skipped nor
    // added twice.
    EXPECT_EQ(grid->itemIds().size(), 12);
    EXPECT_EQ(badgeOf(*page, 0), "3+") << "the label keeps the first page's count";
}

// A tab starts with its group's first page and asks for no further one: its cards near the view
// still get their covers, and cards far below do not.
TEST_F(SearchPageTest, TheCardsOfAResultTabGetTheirCovers) {
    // One site with 40 items on a single page. Since no second page is ever loaded, the covers
    // cannot depend on a page load to be asked for.
    registry.config.video.sites = {makeSite("s")};
    ValueList list;
    for (int i = 0; i < 40; ++i)
        list.push_back(ValueMap{{"vod_id", QString::number(i)},
                                {"vod_name", "N" + QString::number(i)},
                                {"vod_pic", "http://127.0.0.1/c.png"}});
    sites.answer("s", "search", Value(ValueMap{{"page", 1}, {"pagecount", 1}, {"list", list}}));
    // Declared before the page, so it is destroyed after it and the cards never outlive their
    // loader. It is put into the services before the page is made from them.
    RecordingPictures pictures;
    services.pictures = &pictures;
    auto page = videoPage();
    page->runSearch("kw");
    ASSERT_TRUE(spinUntil([&] { return page->resultGrids().size() == 1; })) << "the tab";
    // The loader is keyed by the hashed cover key, built here from the site key "s" and the item
    // id "0".
    ASSERT_TRUE(spinUntil([&] { return pictures.asked.contains(coverCacheKey("s###0")); }))
        << "the first card never asked for its cover";
    // Item 39 is the last of the 40, far outside a page 600 px high.
    EXPECT_FALSE(pictures.asked.contains(coverCacheKey("s###39"))) << "far below: not asked";
}

TEST_F(SearchPageTest, ANewRunCancelsTheOldOneWhoseLateRepliesAddNothing) {
    // With six places, eight sites leave two waiting. The delay of 60 keeps the first six busy
    // while the second search is started.
    for (int i = 0; i < 8; ++i) {
        const QString key = QStringLiteral("s%1").arg(i);
        registry.config.video.sites.push_back(makeSite(key));
        sites.answer(key, "search", searchReply(key, 1), 60);
    }
    auto page = videoPage();
    // Capturing begins before the first run, because the cancel message is written when the second
    // one replaces it.
    base::LogCapture log;
    page->runSearch("old");
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 6; })) << "the first six searching";
    // Holding the run here keeps it alive after the page has moved on to the next one, so its
    // cancelled state can still be read.
    const std::shared_ptr<runtime::SearchRun> old = page->currentRun();
    page->runSearch("new");
    EXPECT_TRUE(old->isCancelled());
    ASSERT_TRUE(spinUntil([&] { return page->progressText() == "d:8/8"; })) << "the new run";
    // Replies to the old run may still be on their way. Waiting until none is in flight gives them
    // the chance to add a tab, which the count below would show.
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 0; }));
    EXPECT_EQ(page->tabBar()->count(), 8);
    for (SearchResultGrid* grid : page->resultGrids())
        EXPECT_TRUE(grid->objectName().contains("_new_"));
    int oldCalls = 0;
    // The comparison adds 1 for a call made with the old keyword and 0 for one with the new.
    for (const auto& call : sites.calls()) oldCalls += call.args[0] == Value("old");
    EXPECT_EQ(oldCalls, 6) << "the two waiting sites of the old run never searched";
    // s6 is the first of the two sites that were still waiting for a place when the run was
    // cancelled.
    EXPECT_TRUE(log.messages(base::LogLevel::Debug).contains("cancel s6"))
        << log.lines().join("\n").toStdString();

    // Leaving the page cancels its run.
    page->runSearch("gone");
    // The run has to be fetched before the reset, as the page can no longer be asked for it
    // afterwards.
    const std::shared_ptr<runtime::SearchRun> last = page->currentRun();
    page.reset();
    EXPECT_TRUE(last->isCancelled());
    // The replies land after the page is gone, so this wait also checks that nothing in them
    // reaches back to it.
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 0; }));
}

// The search sites' chooser is as wide as the app's window asks for (0.8 of its height in
// landscape), not as the display it lies on.
TEST_F(SearchPageTest, TheChooserFollowsTheWindow) {
    registry.config.video.sites = {makeSite("a"), makeSite("b")};
    SearchPage* page = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings&) -> QWidget* {
        // The navigator decides when to create the page; the assignment gives the test a plain
        // pointer to it.
        return page = new VideoSearchPage(searchServices(), {});
    });
    // The window is wider than high, so the expected width is 0.8 x 450 = 360, whatever the size
    // of the display.
    navigator.resize(800, 450);
    navigator.pushNamed("/video_search");
    navigator.show();
    QListWidget* list = page->chooseSearchSites();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width(), 360);
}

TEST_F(SearchPageTest, TheChooserFlipsSitesAndStoresTheExclusions) {
    registry.config.video.sites = {makeSite("a"), makeSite("b"), makeSite("c")};
    // One site starts out excluded, so the ticks show that the chooser reads the flags and does
    // not simply tick each row.
    registry.config.video.sites[1]->searchable = false;
    SearchPage* page = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings&) -> QWidget* {
        return page = new VideoSearchPage(searchServices(), {});
    });
    navigator.resize(700, 600);
    navigator.pushNamed("/video_search");
    navigator.show();
    QListWidget* list = page->chooseSearchSites();
    ASSERT_NE(list, nullptr);
    // Row positions are used for the clicks below, so the window must be on the screen and laid
    // out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    // Writes the rows as one string, x for a ticked site and - for the others, so "x-x" means that
    // b is off.
    const auto ticks = [&] {
        QString t;
        for (int i = 0; i < list->count(); ++i)
            t += list->item(i)->checkState() == Qt::Checked ? 'x' : '-';
        return t;
    };
    EXPECT_EQ(ticks(), "x-x");
    const QStringList labels = [&] {
        QStringList l;
        for (QLabel* label : list->parentWidget()->findChildren<QLabel*>()) l << label->text();
        return l;
    }();
    EXPECT_TRUE(labels.contains("选择搜索站源"));
    EXPECT_TRUE(labels.contains("长按任意站源可反选"));
    // The row's position is in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the list.
    const QPoint rowA = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowA);
    EXPECT_EQ(ticks(), "--x");
    // The stored value is the list of excluded keys, so unticking a adds it beside b. Writing
    // happens through the event loop, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return storedText("vsf") == R"(["a","b"])"; })) << "stored";
    // A long press inverts every site.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rowA);
    // No release is sent yet, so the inversion must come while the button is still down: "--x"
    // turns into "xx-".
    ASSERT_TRUE(spinUntil([&] { return ticks() == "xx-"; })) << "the press held did not invert";
    // The release that ends it is no click.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowA);
    // If the release counted as a click on row a, the ticks would change to "-x-".
    EXPECT_EQ(ticks(), "xx-");
    // The flag on the configured site itself has changed, so the next search follows it without
    // reading the setting again.
    EXPECT_FALSE(registry.config.video.sites[2]->searchable);
    ASSERT_TRUE(spinUntil([&] { return storedText("vsf") == R"(["c"])"; })) << "stored";
}

TEST_F(SearchPageTest, NamedSitesAreSearchedWhateverTheirFlagAndTheirChooserIsFixed) {
    registry.config.video.sites = {makeSite("a"), makeSite("b"), makeSite("c")};
    registry.config.video.sites[1]->searchable = false;
    for (const char* key : {"a", "b", "c"}) sites.answer(key, "search", searchReply(key, 1));
    SearchPage* page = nullptr;
    // "wd" carries the keyword and "ss" the keys of the sites to search. Site b is excluded by its
    // flag, so a call to it shows that the named list takes precedence.
    app::RouteArgumentMap arguments{{"wd", QString("kw")}, {"ss", QStringList{"b"}}};
    toolkit::Navigator navigator([&](const toolkit::RouteSettings&) -> QWidget* {
        return page = new VideoSearchPage(searchServices(), arguments);
    });
    navigator.resize(700, 600);
    navigator.pushNamed("/video_search");
    navigator.show();
    // The keyword of the arguments is searched after the first frame.
    ASSERT_TRUE(spinUntil([&] { return page->progressText() == "d:1/1"; })) << "one site";
    EXPECT_EQ(page->searchField()->text(), "kw");
    EXPECT_EQ(page->inputAction(), 1);
    // Sites a and c are searchable by their flags and have replies ready, yet they must not be
    // asked.
    ASSERT_EQ(sites.calls().size(), 1u);
    EXPECT_EQ(sites.calls()[0].site, "b");
    QListWidget* list = page->chooseSearchSites();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    // The ticks come from the named list: b is ticked although its flag is off, and a is not
    // although its flag is on.
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    // The click lands on the row but changes neither the tick nor the flag, because the choice was
    // fixed by whoever opened the page.
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(registry.config.video.sites[0]->searchable);
    // The hint about inverting with a long press would mislead where the rows cannot be changed.
    for (QLabel* label : list->parentWidget()->findChildren<QLabel*>())
        EXPECT_NE(label->text(), "长按任意站源可反选");
    // The named list holds for this page alone, so the user's stored exclusions have never been
    // written.
    EXPECT_EQ(storedText("vsf"), "unset");
}

TEST_F(SearchPageTest, TheBookPageSearchesItsKindAndStoresItsOwnList) {
    // Both kinds get a site, so the call to "c" shows that the page picked the comic list and not
    // simply the first one with an entry.
    registry.config.read.sites = {makeSite("r")};
    registry.config.comic.sites = {makeSite("c")};
    sites.answer(
        "c", "search",
        Value(ValueMap{{"list", ValueList{ValueMap{
                                    {"book_id", "1"}, {"book_name", "N"}, {"book_pic", ""}}}}}));
    BookSearchPage page(searchServices(), {{"bkType", app::BookType::Comic}});
    page.show();
    // The tip at once: no words for books.
    ASSERT_TRUE(spinUntil([&] { return page.hotWordsStatus() == HotWordsStatus::None; }));
    EXPECT_EQ(page.searchState(), 0);
    // Opening a page without a keyword must not search by itself.
    EXPECT_TRUE(sites.calls().empty());
    page.runSearch("kw");
    ASSERT_TRUE(spinUntil([&] { return page.resultGrids().size() == 1; }))
        << page.searchState() << " " << page.progressText().toStdString() << " "
        << sites.calls().size();
    EXPECT_EQ(sites.calls()[0].site, "c");
    EXPECT_EQ(page.resultGrids()[0]->itemIds(), QStringList{"1"});

    // Its chooser stores the comic list.
    registry.config.comic.sites.push_back(makeSite("c2"));
    SearchPage* shown = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings&) -> QWidget* {
        return shown = new BookSearchPage(searchServices(), {{"bkType", app::BookType::Comic}});
    });
    navigator.resize(700, 600);
    navigator.pushNamed("/book_search");
    navigator.show();
    QListWidget* list = shown->chooseSearchSites();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    // Comics have a key of their own. Unticking c2 must leave the lists for reading and for video
    // unwritten.
    ASSERT_TRUE(spinUntil([&] { return storedText("csf") == R"(["c2"])"; })) << "stored";
    EXPECT_EQ(storedText("rsf"), "unset");
    EXPECT_EQ(storedText("vsf"), "unset");

    // No sites of the kind: nothing changes.
    BookSearchPage novels(searchServices(), {{"bkType", app::BookType::Read}});
    // The sites are removed after the page was made and before the search, so the list must be
    // read when the search starts. With no site to ask, no run is created and the state stays at
    // 0.
    registry.config.read.sites.clear();
    novels.runSearch("kw");
    EXPECT_EQ(novels.searchState(), 0);
    EXPECT_EQ(novels.currentRun(), nullptr);
}

// Opened over a page whose button had the focus, either search page puts the focus into its field
// (not on its back arrow, the first control of the page), so typed keys go there.
TEST_F(SearchPageTest, TheFieldHasTheFocusWhenThePageOpens) {
    // Both pages go through the same steps, each with a new navigator, so focus left over from the
    // first round cannot help the second.
    for (const QString& route : {QStringLiteral("/video_search"), QStringLiteral("/book_search")}) {
        SearchPage* shown = nullptr;
        toolkit::Navigator navigator([&](const toolkit::RouteSettings& settings) -> QWidget* {
            if (settings.name == QLatin1String("/video_search"))
                return shown = new VideoSearchPage(searchServices(), {});
            if (settings.name == QLatin1String("/book_search"))
                return shown = new BookSearchPage(searchServices(), {});
            auto* home = new QWidget;
            (new QPushButton(QStringLiteral("search"), home))->setObjectName("opener");
            return home;
        });
        navigator.resize(700, 600);
        navigator.pushNamed("/home");
        navigator.show();
        navigator.activateWindow();
        // focusWidget() belongs to the active window and would be null before this, however the
        // page sets its focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
        auto* opener = navigator.findChild<QPushButton*>("opener");
        opener->setFocus(Qt::TabFocusReason);
        // Makes sure that the focus really starts on the button, so that the check after the push
        // shows a move.
        ASSERT_EQ(QApplication::focusWidget(), opener);

        navigator.pushNamed(route);
        ASSERT_NE(shown, nullptr);
        // Checked straight after the push without running the loop: the focus must already be in
        // place, or the first keys typed could be lost.
        EXPECT_EQ(QApplication::focusWidget(), shown->searchField())
            << route.toStdString() << ": the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        // The keys go to whichever widget has the focus, not to the field by name, as they would
        // from a keyboard.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kw"));
        EXPECT_EQ(shown->searchField()->text(), QStringLiteral("kw")) << route.toStdString();
    }
}

}  // namespace
}  // namespace quenlo::pages::browse::test
