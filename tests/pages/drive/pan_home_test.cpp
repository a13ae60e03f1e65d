/*
 * Drives the drive browser page against scripted sites: each test configures drives, settings and
 * "dir" answers, opens the page, then taps entries, chips and buttons as a user would. Listings
 * arrive asynchronously, so tests wait for the shown path or the entries before checking, and
 * compare the recorded site calls and stored settings with what the page shows. Together they
 * cover walking directories, paging, failures, switching drives, the layout and scrolling.
 */
#include "drive_test_support.h"
#include "pages/drive/pan_file_tile.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

namespace quenlo::pages::drive::test {
namespace {

class PanHomeTest : public DriveFixture {
protected:
    // Drives, settings and answers have to be in place before this call, because the page picks
    // its drive, remembered directory and layout as it opens. The fixed size keeps column counts
    // and scroll ranges predictable.
    std::unique_ptr<PanHomePage> openPage() {
        auto page = std::make_unique<PanHomePage>(drive);
        page->resize(600, 500);
        page->show();
        return page;
    }
    // Waits for the shown listing to settle.
    bool settled(PanHomePage& page) {
        // An opened drive is not enough: its listing may still be loading. After a tap the old
        // listing may still count as settled, so tests that navigate wait for `shownPath()` first.
        return spinUntil([&] {
            return page.loadState() == PanLoadState::Ok && !page.listSource().isBusy() &&
                   page.listSource().status() != toolkit::ListStatus::FirstLoading;
        });
    }
    // The result refers to an entry of the current listing, so use it before another directory
    // replaces that listing. A missing name throws, which fails the test instead of tapping a
    // wrong entry.
    const PanFile& entryNamed(PanHomePage& page, const QString& name) {
        for (const PanFile& f : page.listSource().items())
            if (f.name == name) return f;
        throw std::runtime_error("no entry " + name.toStdString());
    }
    QStringList chipTexts(PanHomePage& page) {
        QStringList texts;
        for (QAbstractButton* chip : page.breadcrumbChips()) texts << chip->text();
        return texts;
    }
};

TEST_F(PanHomeTest, WalksDirectoriesWithBreadcrumbAndParentAndRemembersThePath) {
    registry.config.pan.sites = {makeSite("d", "Drive")};
    // The key ends in the site's key, so each drive remembers its own directory.
    runTask(settings.writeSetting("pan_last_path_d", Value("/movies/2023/")));
    // Type 0 is a directory and 10 a video. Entry paths are built from the requested path, so the
    // same script serves every directory; "x/" lacks the leading slash on purpose.
    sites.answerWith("d", "dir", [](const ValueList& args) {
        const QString path = args[0].toText();
        return dirReply({entry("sub", path + "sub", 0), entry("v.mp4", path + "v.mp4", 10),
                         entry("x", "x/", 0), entry("doc", path + "doc", 5)});
    });
    auto page = openPage();
    ASSERT_TRUE(settled(*page)) << "the remembered directory";
    EXPECT_EQ(page->titleText(), "Drive");
    EXPECT_EQ(stored("home_site_pan"), "d");
    // The site never lists "..": the page puts it in front when below the root.
    EXPECT_EQ(page->entryNames(), (QStringList{"..", "sub", "v.mp4", "x", "doc"}));
    // A listing is asked for by path and page number, and pages count from 1.
    EXPECT_EQ(sites.calls()[0].args, (ValueList{"/movies/2023/", 1}));
    EXPECT_EQ(chipTexts(*page), (QStringList{"Root", "movies", "2023"}));

    // ".." opens the parent; a chip its directory; each is stored with its "/".
    page->onPanFileTap(entryNamed(*page, ".."));
    ASSERT_TRUE(spinUntil([&] { return page->shownPath() == "/movies/"; }));
    ASSERT_TRUE(settled(*page));
    EXPECT_EQ(stored("pan_last_path_d"), "/movies/");
    EXPECT_EQ(chipTexts(*page), (QStringList{"Root", "movies"}));
    // The site names this entry "/movies/sub", without a final slash; the page adds it before
    // showing and storing the path.
    page->onPanFileTap(entryNamed(*page, "sub"));
    ASSERT_TRUE(spinUntil([&] { return page->shownPath() == "/movies/sub/"; }));
    ASSERT_TRUE(settled(*page));
    EXPECT_EQ(stored("pan_last_path_d"), "/movies/sub/");
    // Chip 0 is the root, so chip 1 is "movies".
    page->breadcrumbChips()[1]->click();
    ASSERT_TRUE(spinUntil([&] { return page->shownPath() == "/movies/"; }));
    ASSERT_TRUE(settled(*page));

    // A path without its leading "/", and a file that is neither directory nor video: nothing.
    const std::size_t calls = sites.calls().size();
    page->onPanFileTap(entryNamed(*page, "x"));
    page->onPanFileTap(entryNamed(*page, "doc"));
    EXPECT_EQ(page->shownPath(), "/movies/");

    // The root: no breadcrumb, no "..", and the remembered directory stays. Its listing is the
    // only call since the two taps: had either asked the site, that call would come before it.
    page->action("root")->click();
    ASSERT_TRUE(spinUntil([&] { return page->shownPath() == "/"; }));
    ASSERT_TRUE(settled(*page));
    ASSERT_EQ(sites.calls().size(), calls + 1);
    EXPECT_EQ(sites.calls().back().function, "dir");
    EXPECT_TRUE(page->breadcrumbChips().empty());
    // With no ".." at the root, the site's own first entry leads.
    EXPECT_EQ(page->entryNames().first(), "sub");
    EXPECT_EQ(stored("pan_last_path_d"), "/movies/");
}

TEST_F(PanHomeTest, PagesThroughDirAndFailuresShowWhatIsLeft) {
    registry.config.pan.sites = {makeSite("d")};
    sites.answerWith("d", "dir", [](const ValueList& args) {
        const QString path = args[0].toText();
        const int page = int(args[1].toInt());
        // The test opens "/bad", and this matches only because the page asks with the final slash
        // added. Otherwise the request would get an ordinary listing and the check for a lone ".."
        // would fail.
        if (path == "/bad/") throw std::runtime_error("the drive is down");
        // The second kind of failure: the call succeeds, but its value is no listing.
        if (path == "/") return Value("not a listing");
        return dirReply({entry(QString("p%1").arg(page), path + QString::number(page), 10)}, page,
                        2);
    });
    runTask(settings.writeSetting("pan_last_path_d", Value("/two/")));
    auto page = openPage();
    // Three entries are "..", p1 and p2. Nothing scrolls here, so the page has to fetch the second
    // page by itself.
    ASSERT_TRUE(spinUntil([&] { return page->entryNames().size() == 3; })) << "both pages";
    EXPECT_EQ(page->entryNames(), (QStringList{"..", "p1", "p2"}));
    EXPECT_FALSE(page->listSource().hasMorePages());
    ASSERT_TRUE(settled(*page));
    EXPECT_EQ(sites.calls().back().args, (ValueList{"/two/", 2}));

    // Below the root a failed page leaves the "..", at the root the empty view with reload.
    runTask(page->openPanPath("/bad"));
    // The drive still counts as loaded after a failed listing; only the list source holds the
    // failure.
    ASSERT_TRUE(settled(*page));
    EXPECT_EQ(page->entryNames(), QStringList{".."});
    runTask(page->openPanRoot());
    ASSERT_TRUE(settled(*page));
    EXPECT_TRUE(page->entryNames().isEmpty());
    // The view may take up the source's status later, so this waits on the view itself.
    ASSERT_TRUE(spinUntil(
        [&] { return page->listView()->fullAreaStatus() == toolkit::ListStatus::Empty; }));
    QStringList texts;
    for (QAbstractButton* b : page->listView()->statusView()->findChildren<QAbstractButton*>())
        texts << b->text();
    for (QLabel* l : page->listView()->statusView()->findChildren<QLabel*>()) texts << l->text();
    // The texts read "no data" and "reload".
    EXPECT_TRUE(texts.contains("暂无数据"));
    EXPECT_TRUE(texts.contains("重新加载"));
}

// A directory load that is called off resumes its waiter at once, so the new place opens without
// waiting for the old answer, and never shows it.
TEST_F(PanHomeTest, SwitchingDrivesWhileAPageLoadsShowsOnlyTheNewDrive) {
    // No drive has been stored yet, so the first one, "Slow", opens.
    registry.config.pan.sites = {makeSite("slow", "Slow"), makeSite("fast", "Fast")};
    // The answer takes 3000 ms, twice the 1500 ms allowed for the new drive below, so a page that
    // waited for it would fail.
    sites.answer("slow", "dir", dirReply({entry("old", "/old", 10)}), 3000);
    sites.answer("fast", "dir", dirReply({entry("new", "/new", 10)}));
    toolkit::Navigator navigator(
        [&](const toolkit::RouteSettings&) -> QWidget* { return new PanHomePage(drive); });
    navigator.resize(600, 500);
    navigator.pushNamed("/");
    navigator.show();
    // The cast holds because the navigator's factory builds nothing but `PanHomePage`.
    auto* page = static_cast<PanHomePage*>(navigator.currentRoute()->content());
    ASSERT_TRUE(spinUntil([&] { return page->listSource().isBusy(); })) << "the slow page";
    QListWidget* chooser = page->openDriveChooser();
    ASSERT_NE(chooser, nullptr);
    // The click goes to a position inside the chooser, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    QElapsedTimer clock;
    clock.start();
    // Row 1 is the second configured drive, "Fast".
    QTest::mouseClick(chooser->viewport(), Qt::LeftButton, {},
                      chooser->visualItemRect(chooser->item(1)).center());
    ASSERT_TRUE(spinUntil([&] { return page->entryNames() == QStringList{"new"}; },
                          std::chrono::milliseconds(1500)))
        << "the new drive, well before the old answer";
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(page->titleText(), "Fast");
    ASSERT_TRUE(spinUntil([&] { return stored("home_site_pan") == "fast"; }));
    // Without waiting for the slow answer to come in, the last check would pass before there was
    // anything to drop.
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 0; }, std::chrono::milliseconds(4000)));
    EXPECT_EQ(page->entryNames(), QStringList{"new"}) << "the late answer is dropped";
}

TEST_F(PanHomeTest, TheLayoutComesFromTheSettingAndItsToggleIsNotStored) {
    registry.config.pan.sites = {makeSite("d")};
    sites.answer("d", "dir", dirReply({entry("a", "/a", 0), entry("v", "/v", 10)}));
    runTask(settings.writeSetting("pan_home_grid", Value(true)));
    auto page = openPage();
    ASSERT_TRUE(settled(*page));
    EXPECT_TRUE(page->gridMode());
    const auto glyphOf = [](toolkit::IconRole role) {
        return toolkit::glyphText(toolkit::iconFor(role));
    };
    // The button shows the layout it switches to, not the current one: in grid mode it offers the
    // list.
    EXPECT_EQ(page->action("layout")->text(), glyphOf(toolkit::IconRole::ShowAsList));
    EXPECT_GT(page->listView()->columns(), 1);
    page->action("layout")->click();
    EXPECT_FALSE(page->gridMode());
    EXPECT_EQ(page->action("layout")->text(), glyphOf(toolkit::IconRole::ShowAsGrid));
    // `gridMode()` of the page changes at once, but the tiles may follow later, and a slot may
    // hold no widget yet.
    ASSERT_TRUE(spinUntil([&] {
        const auto& tiles = page->listView()->itemWidgets();
        return !tiles.empty() && tiles[0] &&
               !static_cast<PanFileTile*>(tiles[0].data())->gridMode();
    })) << "list tiles";
    EXPECT_EQ(page->listView()->columns(), 1);
    // The setting is still true after the toggle, so a page opened later starts as a grid again.
    EXPECT_EQ(runTask(settings.readSetting<bool>("pan_home_grid", false)), true);
}

// The breadcrumb heads the listing inside its scroll view: it scrolls away with the entries, and
// the root, which has none, gives its room to the entries.
TEST_F(PanHomeTest, TheBreadcrumbScrollsWithTheEntries) {
    registry.config.pan.sites = {makeSite("d")};
    runTask(settings.writeSetting("pan_last_path_d", Value("/a/b/")));
    sites.answerWith("d", "dir", [](const ValueList& args) {
        ValueList entries;
        // Forty entries overflow the 500 pixel high page; a shorter listing might not scroll far
        // enough for the check below.
        for (int i = 0; i < 40; ++i)
            entries.push_back(entry(QString::number(i), args[0].toText() + QString::number(i), 1));
        return dirReply(entries);
    });
    auto page = openPage();
    ASSERT_TRUE(settled(*page));
    toolkit::PagedListView* list = page->listView();
    // "/a/b/" gives three chips: the root, a and b.
    ASSERT_GE(page->breadcrumbChips().size(), 3u);
    QWidget* crumbs = list->header();
    ASSERT_NE(crumbs, nullptr);
    ASSERT_TRUE(crumbs->isVisible());
    EXPECT_TRUE(crumbs->isAncestorOf(page->breadcrumbChips()[0]));
    const int crumbHeight = crumbs->height();
    EXPECT_GT(crumbHeight, 0);
    ASSERT_FALSE(list->itemWidgets().empty());
    EXPECT_GE(list->itemWidgets()[0]->y(), crumbHeight) << "the first entry lies under the row";

    // Scrolls five pixels past the row's height. A row 40 pixels high would then sit at -45 in the
    // viewport, while one fixed above the entries would not move.
    list->verticalScrollBar()->setValue(crumbHeight + 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(crumbs->mapTo(list->viewport(), QPoint(0, 0)).y(), -(crumbHeight + 5))
        << "the breadcrumb did not scroll with the listing";

    page->action("root")->click();
    ASSERT_TRUE(spinUntil([&] { return page->shownPath() == "/"; }));
    ASSERT_TRUE(settled(*page));
    // `settled()` looks at the source only; the item widgets may be built afterwards.
    ASSERT_TRUE(spinUntil([&] { return !list->itemWidgets().empty(); }));
    // The header widget still exists at the root, but hidden, and the first entry at 0 shows that
    // no room is kept for it.
    EXPECT_FALSE(list->header()->isVisible());
    EXPECT_EQ(list->itemWidgets()[0]->y(), 0);
}

TEST_F(PanHomeTest, BackToTopAbove300) {
    registry.config.pan.sites = {makeSite("d")};
    auto page = openPage();
    page->onBackToTopScroll(301);
    EXPECT_TRUE(page->backToTopVisible());
    // Exactly 300 changes nothing: the button stays visible when coming from 301 and stays hidden
    // when coming from 299. This keeps it from flickering around the limit.
    page->onBackToTopScroll(300);
    EXPECT_TRUE(page->backToTopVisible());
    page->onBackToTopScroll(299);
    EXPECT_FALSE(page->backToTopVisible());
    page->onBackToTopScroll(300);
    EXPECT_FALSE(page->backToTopVisible());
}

TEST_F(PanHomeTest, NoDrivesShowTheNotice) {
    // No drive is configured, and the notice has to be there once `show()` returns, as nothing
    // here runs the event loop.
    PanHomePage page(drive);
    page.show();
    QStringList texts;
    for (QLabel* l : page.body()->findChildren<QLabel*>()) texts << l->text();
    for (QAbstractButton* b : page.body()->findChildren<QAbstractButton*>()) texts << b->text();
    // The texts say that the list of sites is empty, and offer "go to settings" and "reload".
    EXPECT_TRUE(texts.contains("站源数据列表为空"));
    EXPECT_TRUE(texts.contains("去设置"));
    EXPECT_TRUE(texts.contains("重新加载"));
    EXPECT_EQ(page.titleButton(), nullptr);
}

}  // namespace
}  // namespace quenlo::pages::drive::test
