// The book detail page over a real script host (an inline book site), real read records in a
// SQLite file and offscreen widgets: layouts and information, the chapter panel with its toolbar,
// guess-you-like, the readers it opens, the notice without volumes and the record rule on
// leaving.

#include "pages/detail/book_detail_page.h"

#include "../browse/browse_test_support.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/route_table.h"
#include "base/errors.h"
#include "base/json.h"
#include "pages/browse/item_card.h"
#include "pages/detail/book_chapter_panel.h"
#include "pages/detail/chapter_toolbar.h"
#include "pages/detail/detail_routes.h"
#include "pages/detail/entry_button_area.h"
#include "pages/detail/video_info_view.h"
#include "pages/reader/data/chapter_controller.h"
#include "runtime/script_host_access.h"
#include "runtime/script_host_client.h"
#include "runtime/site_scripts.h"
#include "runtime/source_loaders.h"
#include "toolkit/navigator.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>

namespace quenlo::pages::detail {
namespace {

using namespace std::chrono_literals;
using base::Value;
using base::ValueMap;
using browse::test::runTask;
using quenlo::test::runLoopFor;
using quenlo::test::spinUntil;

// Books by id: "many" has 123 chapters, "none" no volumes, "liked" recommendations, "inline" the
// detail flag, "audio" is an audio book, "close" and "reload" answer with those texts.
const QString kSite = QStringLiteral(R"(//bc
export function init(args) {}
export function detail(id) {
  if (id === 'close' || id === 'reload') return id;
  const n = id === 'many' ? 123 : 7;
  const chapters = Array.from({length: n}, (_, i) => '第' + (i + 1) + '章$n' + i).join('#');
  const r = {book_id: id, book_name: 'Book ' + id, book_pic: '', book_year: '2024',
    book_director: 'Ann', book_actor: 'Bob', book_content: '[a=ss:Foo/]Foo[/a]',
    detail: id === 'inline' ? 1 : 0, audio: id === 'audio' ? 1 : 0};
  if (id !== 'none') { r.volumes = '正文$$$番外'; r.urls = chapters + '$$$外一$x0#外二$x1'; }
  if (id === 'liked') r.likes = [{book_id: 'like1', book_name: 'Liked', book_pic: ''}];
  return {list: [r]};
}
export function play(flag, id) { return {content: 'text of ' + id}; }
)");

// Runs the inline site in a script host worker and builds real detail pages, while other route
// names get a plain label. A test can therefore check which route the page opened, and with what
// argument, without needing the reader or search pages.
class BookDetailPageTest : public browse::test::BrowseFixture {
protected:
    BookDetailPageTest() : scripts(host, scriptSettings) {
        setenv("UI_TEST", "true", 1);
        host.install(std::make_unique<runtime::ScriptHostClient>(loaders.scriptSourceLoader()))
            .spawnScriptHostWorker();
        site = browse::test::makeSite("demo", "演示站");
        // The script text itself goes into the site's api field, so the source needs no file or
        // server.
        site->api = kSite;
        detailServices.call = scripts.siteCall();
        detailServices.records = &stores;
        detailServices.pictures = &pictures;
        registerBookDetailPage(routes, detailServices);
        // Each build is noted in opened before the page is made, so opened.back() is the latest
        // route asked for, with its argument. "/home" is the first entry and stays at the bottom
        // of the stack.
        navigator = std::make_unique<toolkit::Navigator>(
            [this](const toolkit::RouteSettings& route) -> QWidget* {
                opened.emplace_back(route.name, route.arguments);
                if (route.name == QLatin1String("/book_detail"))
                    return routes.buildPage(route, navigator.get());
                auto* page = new QLabel(route.name);
                page->setObjectName(route.name);
                return page;
            });
        navigator->pushNamed(QStringLiteral("/home"));
    }
    ~BookDetailPageTest() override {
        // The pages go first, while the script host and the stores they use still exist. The short
        // run of the event loop lets work they left behind finish before the worker is told to
        // close.
        navigator.reset();
        runLoopFor(50ms);
        runTask(host.client()->sendCloseRequest());
    }

    runtime::BookItem book(const QString& id) {
        return runtime::initBookItem(id, "Book " + id, site);
    }
    // Opens a book and waits until the page can be used. The checks are EXPECT because gtest's
    // ASSERT macros return without a value and so do not fit a function that returns a pointer. A
    // wait that times out is reported, yet the page is still returned.
    BookDetailPage* open(const QString& id, QSize size, app::BookType kind = app::BookType::Read) {
        navigator->resize(size);
        navigator->show();
        navigator->pushNamed(QStringLiteral("/book_detail"),
                             app::bookRouteArgument(QStringLiteral("book"), book(id), kind));
        auto* page = qobject_cast<BookDetailPage*>(navigator->currentRoute()->content());
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        EXPECT_TRUE(spinUntil([&] { return page->loadState() == 1; })) << "the detail never loaded";
        // This wait must follow the one for the load, as volumes are also empty before the detail
        // arrives. A book without volumes gets no panel, so its record is the sign to wait for.
        EXPECT_TRUE(spinUntil([&] {
            return page->detail().volumes.empty() ? page->record() != nullptr
                                                  : page->panel() != nullptr;
        })) << "the record never came";
        return page;
    }
    // Reads the "extra" JSON straight from the database, so a test sees what was really written
    // and not what a store holds in memory. A missing row gives an empty map. The filter is the
    // book id alone, which is enough with a single site.
    ValueMap storedExtra(const char* table, const QString& id) {
        const auto rows =
            database.queryTableNow(QString::fromLatin1(table), {}, ValueMap{{"vid", id}});
        if (rows.empty()) return {};
        return base::parseJson(rows.front().at("extra").toText()).toMap();
    }
    bool hasRow(const char* table, const QString& id) {
        return !database.queryTableNow(QString::fromLatin1(table), {}, ValueMap{{"vid", id}})
                    .empty();
    }
    // The menu a toolbar button opens (its child).
    static QStringList menuTexts(QToolButton* button) {
        QStringList texts;
        for (QAction* action : button->findChild<QMenu*>()->actions()) texts << action->text();
        return texts;
    }
    // The text must match exactly; with no such entry the result is nullptr.
    static QAction* menuAction(QToolButton* button, const QString& text) {
        for (QAction* action : button->findChild<QMenu*>()->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // The chapter names of the buttons shown as chosen.
    static QStringList highlighted(BookChapterPanel* panel) {
        // Looks at the buttons that exist at this moment, so a chosen chapter without a button
        // gives an empty list. Tests wait for the buttons before they call this.
        QStringList names;
        for (const auto& [index, button] : panel->chapterArea()->buttons())
            if (button && button->isChecked()) names << button->text();
        return names;
    }

    // The order of these members matters: scripts is constructed from host and scriptSettings, so
    // both stand before it. Members are destroyed in reverse order, which keeps the services and
    // routes alive longer than the navigator.
    runtime::SourceLoaders loaders;
    runtime::test::StoreSettings scriptSettings;
    runtime::ScriptHostAccess host;
    runtime::SiteScripts scripts;
    runtime::SitePtr site;
    browse::test::RecordingPictures pictures;
    DetailServices detailServices;
    app::RouteTable routes;
    std::vector<std::pair<QString, std::any>> opened;
    std::unique_ptr<toolkit::Navigator> navigator;
};

TEST_F(BookDetailPageTest, PortraitShowsTheCompactBlockAndTheSheetListsAuthorAndReader) {
    BookDetailPage* page = open("b", {400, 800});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->layoutValues().landscape);
    EXPECT_TRUE(page->layoutValues().collapsed);
    ASSERT_TRUE(page->compactInfo());
    // The compact block has no rows for author, reader or description; those appear in the sheet
    // that the expand button opens.
    EXPECT_TRUE(page->compactInfo()->rowLabels().empty());
    ASSERT_TRUE(page->backButton());
    EXPECT_LT(page->backButton()->x(), page->width() / 2) << "portrait: back at the top left";
    ASSERT_TRUE(page->expandButton());
    page->expandButton()->click();
    // The sheet is a route of the same navigator, so right after the click the current content is
    // the sheet and no longer the page.
    QWidget* sheet = navigator->currentRoute()->content();
    auto* rows = sheet->findChild<VideoInfoView*>();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->rowLabels().size(), 3u);  // author, reader, description
    EXPECT_TRUE(rows->rowLabels()[0]->text().contains(QStringLiteral("作者：")));
    EXPECT_TRUE(rows->rowLabels()[0]->text().contains(QStringLiteral("Ann")));
    EXPECT_TRUE(rows->rowLabels()[1]->text().contains(QStringLiteral("演播：")));
    // The site's description is "[a=ss:Foo/]Foo[/a]". The label keeps the target of that markup,
    // "ss:Foo", as a property, which can be checked without clicking on the text.
    EXPECT_EQ(rows->rowLabels()[2]->property("markupTargets").toStringList(),
              QStringList{"ss:Foo"});
}

TEST_F(BookDetailPageTest, LandscapeKeepsTheInformationBesideTheCoverWithBackAtTheRight) {
    BookDetailPage* page = open("b", {1000, 600});
    ASSERT_TRUE(page);
    const DetailLayout& layout = page->layoutValues();
    EXPECT_TRUE(layout.landscape);
    // 0.2 x 980 is 196, which is above the limit of 160, so the limit decides and 160 - 10 leaves
    // 150. The information area then starts at 150 + 30 = 180.
    EXPECT_DOUBLE_EQ(layout.topArea.width(), 150);  // min(0.2 x 980, 160) - 10
    ASSERT_TRUE(page->infoView());
    EXPECT_DOUBLE_EQ(layout.infoArea.left(), 180);  // A + 30
    EXPECT_EQ(page->infoView()->rowLabels().size(), 3u);
    EXPECT_GT(page->backButton()->x(), page->width() / 2);
    EXPECT_EQ(page->compactInfo(), nullptr);
}

TEST_F(BookDetailPageTest, TheHeightEstimateAddsNoGapAfterTheDescription) {
    // The book and the video share the title "Book b" and the same description, and both are
    // measured at width 380 with the same fonts. The difference of 5 therefore comes from the gap
    // after the description alone.
    BookDetail detail = initBookDetail(book("b"), app::BookType::Read);
    detail.content = QStringLiteral("only a description");
    VideoDetail video;
    video.item = runtime::initVideoItem("v", "Book b", site);
    video.content = detail.content;
    QFont body;
    const QFont title = videoInfoTitleFont(body);
    EXPECT_DOUBLE_EQ(measureVideoInfoHeight(video, title, body, 380),
                     measureVideoInfoHeight(bookInfoContent(detail), title, body, 380) + 5);
}

TEST_F(BookDetailPageTest, TheChapterGridStartsWideAndTheToolbarJumpsByRangesOfFifty) {
    BookDetailPage* page = open("many", {1300, 700});
    ASSERT_TRUE(page);
    reader::ChapterController* controller = page->controller();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->wide()) << "a record without \"wide\" starts with wide buttons";
    BookChapterPanel* panel = page->panel();
    // The column count is the whole part of the quotient: 1300 / 600 gives 2 for wide buttons and
    // 1300 / 300 gives 4 for narrow ones.
    EXPECT_EQ(panel->chapterArea()->layoutValues().columns, 2);  // 1300 / 600
    panel->toggleWide();
    EXPECT_EQ(panel->chapterArea()->layoutValues().columns, 4);  // 1300 / 300

    ChapterToolbar* toolbar = panel->toolbar();
    EXPECT_EQ(toolbar->sourceButton()->text(), "正文");
    // 123 chapters split into ranges of fifty counted from 1, with the last one cut off at 123.
    EXPECT_EQ(menuTexts(toolbar->jumpButton()), (QStringList{"1 - 50", "51 - 100", "101 - 123"}));
    // The jump is tried once the area has a real height, since a scroll target depends on how much
    // of the list fits in the view.
    ASSERT_TRUE(spinUntil([&] { return panel->chapterArea()->viewport()->height() > 100; }));
    menuAction(toolbar->jumpButton(), "51 - 100")->trigger();
    // Entry 50 sits in row 12 of 4 columns: the list heads for that row, the highlight stays.
    const int row = 50 / 4;
    // Row 12 starts at 12 x 48 = 576, so the target may not go beyond that. How far it stays short
    // of it depends on the height of the panel, so the lower bound is 11 x 48 = 528 less that
    // height, not an exact value.
    EXPECT_GT(panel->chapterArea()->scrollTarget(), (row - 1) * 48 - panel->height());
    EXPECT_LE(panel->chapterArea()->scrollTarget(), row * 48);
    EXPECT_EQ(controller->currentIndex(), 0);

    // Another volume: its list and its first entry; the jump menu counts its two entries.
    menuAction(toolbar->sourceButton(), "番外")->trigger();
    EXPECT_EQ(toolbar->sourceButton()->text(), "番外");
    EXPECT_EQ(menuTexts(toolbar->jumpButton()), QStringList{"1 - 2"});
    // The buttons of the new volume are built later than the click, and highlighted() can report
    // only buttons that exist.
    ASSERT_TRUE(spinUntil([&] { return !panel->chapterArea()->buttons().empty(); }));
    EXPECT_EQ(highlighted(panel), QStringList{"外一"});
}

TEST_F(BookDetailPageTest, TheOrderToggleKeepsTheChosenChapterHighlighted) {
    BookDetailPage* page = open("b", {1000, 600});
    ASSERT_TRUE(page);
    BookChapterPanel* panel = page->panel();
    ASSERT_TRUE(spinUntil([&] { return panel->chapterArea()->buttons().size() == 7; }));
    panel->chapterArea()->buttons().at(1)->click();  // opens the reader over the page
    // Takes away the reader label so that the detail page is on top again; the chosen chapter must
    // have survived that.
    navigator->pop();
    ASSERT_EQ(highlighted(panel), QStringList{"第2章"});
    panel->toolbar()->orderButton()->click();
    ASSERT_TRUE(spinUntil([&] { return panel->chapterArea()->buttons().size() == 7; }));
    EXPECT_EQ(panel->chapterArea()->buttons().at(0)->text(), "第7章") << "the list is reversed";
    EXPECT_EQ(highlighted(panel), QStringList{"第2章"});
    // The index counts in the order shown. Chapter 2 of 7 is at index 1, and in the reversed list
    // at 6 - 1 = 5.
    EXPECT_EQ(page->controller()->currentIndex(), 5);
    // The record is written some time after the click, so the test waits for "sort" to reach the
    // database before it reads the other values.
    ASSERT_TRUE(spinUntil(
        [&] { return storedExtra(app::kReadRecordsTable, "b").at("sort").boolOr(false); }));
    const ValueMap extra = storedExtra(app::kReadRecordsTable, "b");
    // "pIdx" is the place in the reversed list and has to be read together with "sort", while
    // "urlName" names the same chapter in either order.
    EXPECT_EQ(extra.at("pIdx").toInt(), 5);
    EXPECT_EQ(extra.at("urlName").toText(), "第2章");
}

TEST_F(BookDetailPageTest, AChapterTapOpensTheReaderOfTheKindAndKeepsTheRecord) {
    const struct {
        app::BookType kind;
        const char* reader;
        const char* table;
    } cases[] = {{app::BookType::Read, "/book_novel_reader", app::kReadRecordsTable},
                 {app::BookType::Comic, "/book_comic_reader", app::kComicRecordsTable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        // Both rounds use the same navigator and the same book id, but each kind has its own
        // table, so the record of the first round cannot satisfy the second.
        opened.clear();
        BookDetailPage* page = open("b", {1000, 600}, c.kind);
        ASSERT_TRUE(page);
        BookChapterPanel* panel = page->panel();
        ASSERT_TRUE(spinUntil([&] { return panel->chapterArea()->buttons().size() == 7; }));
        const app::EventChannelGetter pageChannel = page->channelGetter();
        panel->chapterArea()->buttons().at(2)->click();
        ASSERT_EQ(navigator->currentName(), QString::fromLatin1(c.reader));
        // This reference points into opened, so it holds until the next push adds an entry; the
        // checks below push nothing.
        const auto& args = std::any_cast<const app::RouteArgumentMap&>(opened.back().second);
        EXPECT_EQ(std::any_cast<QString>(args.at("title")), "Book b");
        // The getters are callables, so they are compared by the channel they return: the reader
        // must receive the channel of the page that opened it.
        EXPECT_EQ(std::any_cast<app::EventChannelGetter>(args.at("event"))(), pageChannel());
        ASSERT_TRUE(spinUntil([&] { return storedExtra(c.table, "b").at("keep").intOr(0) == 1; }))
            << "the chosen chapter did not keep the record";
        EXPECT_EQ(storedExtra(c.table, "b").at("urlName").toText(), "第3章");
        navigator->pop();  // the reader
        navigator->pop();  // the detail
        // That nothing gets removed cannot be waited for as a condition, so the loop runs for a
        // fixed time in which a removal would have shown up.
        runLoopFor(200ms);
        EXPECT_TRUE(hasRow(c.table, "b")) << "a kept record was removed";
    }
}

TEST_F(BookDetailPageTest, AnAudioBookChapterIsChosenAndMarkedButOpensNoReader) {
    BookDetailPage* page = open("audio", {1000, 600});
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->detail().item.audio);
    BookChapterPanel* panel = page->panel();
    ASSERT_TRUE(spinUntil([&] { return panel->chapterArea()->buttons().size() == 7; }));
    panel->chapterArea()->buttons().at(3)->click();
    // No label was pushed over the page, yet the chapter is marked and the record is kept just as
    // for a text book.
    EXPECT_EQ(navigator->currentName(), "/book_detail");
    EXPECT_EQ(highlighted(panel), QStringList{"第4章"});
    EXPECT_TRUE(spinUntil(
        [&] { return storedExtra(app::kReadRecordsTable, "audio").at("keep").intOr(0) == 1; }));
}

// The page of an audio book playing on with its page closed takes over the playback's channel
// (the audio pages decide whether it plays on); a text book's page takes nothing.
TEST_F(BookDetailPageTest, AnAudioBooksPageOffersItsChannelToThePlayback) {
    QStringList offered;
    app::EventChannelGetter taken;
    detailServices.reattachAudioBookChannel = [&](const QString& siteKey, const QString& id,
                                                  app::EventChannelGetter channel) {
        offered << siteKey + "/" + id;
        taken = std::move(channel);
    };
    // The route is registered again because the callback was set after the fixture had registered
    // it; pages opened from here on are built with it.
    registerBookDetailPage(routes, detailServices);
    ASSERT_TRUE(open("text", {1000, 600}));
    EXPECT_TRUE(offered.isEmpty());
    BookDetailPage* page = open("audio", {1000, 600});
    ASSERT_TRUE(page);
    // The last offer is what counts, so the page may offer its channel more than once.
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.last(), "demo/audio");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken(), page->channel());
}

TEST_F(BookDetailPageTest, LeavingRemovesOnlyTheRecordThisVisitMadeWithoutAChapter) {
    BookDetailPage* page = open("b", {1000, 600});
    ASSERT_TRUE(page);
    // The row has to be seen first; otherwise its absence after the pop would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return hasRow(app::kReadRecordsTable, "b"); }));
    navigator->pop();
    ASSERT_TRUE(spinUntil([&] {
        // Deletes at once the objects waiting after deleteLater(), so the end of the closed page
        // does not depend on which event loop level it was closed from.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !hasRow(app::kReadRecordsTable, "b");
    })) << "a book only looked at stayed on the shelf";
    // The record must be gone from the store in memory as well as from the table.
    EXPECT_EQ(stores.read.findRecord("demo", "b"), nullptr);

    // A record from before, without "keep": this visit did not make it, so it stays.
    app::HistoryRecordPtr older = app::recordForItem({"demo", "b", "Book b", "", book("b")});
    older->extra.insert("pIdx", Value(3LL));
    // runTask waits for the save to end, so the page opened next finds a record that is older than
    // the visit.
    runTask(app::saveRecord(stores.read, older));
    page = open("b", {1000, 600});
    ASSERT_TRUE(page);
    // Index 3 comes from the stored "pIdx", which shows that the page took up the older record
    // instead of making a new one.
    EXPECT_EQ(page->controller()->currentIndex(), 3);
    navigator->pop();
    runLoopFor(300ms);
    EXPECT_TRUE(hasRow(app::kReadRecordsTable, "b")) << "an older record was removed";
}

TEST_F(BookDetailPageTest, WithoutVolumesTheNoticeReloadsOrSearchesInThePageOfTheDetail) {
    BookDetailPage* page = open("none", {1000, 600}, app::BookType::Comic);
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return page->listArea()->findChild<app::EmptyStateView*>(); }));
    auto* notice = page->listArea()->findChild<app::EmptyStateView*>();
    QStringList texts;
    for (QLabel* label : notice->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("列表为空"))) << texts.join('|').toStdString();
    const QList<QPushButton*> buttons = notice->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "重新加载");
    buttons[0]->click();
    // The drop to 0 is waited for first. Waiting for 1 alone would succeed at once on the state
    // left by the first load.
    EXPECT_TRUE(spinUntil([&] { return page->loadState() == 0; }));
    EXPECT_TRUE(spinUntil([&] { return page->loadState() == 1; }));
    // The notice is looked up again because a reload can replace it, and the earlier pointers
    // would then refer to deleted widgets.
    ASSERT_TRUE(spinUntil([&] { return page->listArea()->findChild<app::EmptyStateView*>(); }));
    page->listArea()->findChild<app::EmptyStateView*>()->findChildren<QPushButton*>()[1]->click();
    EXPECT_EQ(navigator->currentName(), "/book_search");
    // The two routes are "/home" and the search; a search pushed on top of the detail would make
    // three.
    ASSERT_EQ(navigator->routes().size(), 2u) << "the search takes the detail page's place";
    const auto& args = std::any_cast<const app::RouteArgumentMap&>(opened.back().second);
    EXPECT_EQ(std::any_cast<QString>(args.at("wd")), "Book none");
    EXPECT_EQ(std::any_cast<app::BookType>(args.at("bkType")), app::BookType::Comic);
}

TEST_F(BookDetailPageTest, LikesPutTheChaptersInOneRowAndACardReplacesTheDetail) {
    BookDetailPage* page = open("liked", {1000, 600});
    ASSERT_TRUE(page);
    BookChapterPanel* panel = page->panel();
    EXPECT_TRUE(panel->chapterArea()->layoutValues().singleRow);
    // 44 x 2.4 = 105.6 is the width of one chapter button in the single row.
    EXPECT_DOUBLE_EQ(panel->chapterArea()->layoutValues().itemWidth, 44 * 2.4);
    ASSERT_TRUE(panel->likesTitle());
    EXPECT_EQ(panel->likesTitle()->text(), "猜你喜欢");
    auto* card = panel->likesArea()->findChild<browse::ItemCard*>();
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    // The new page has the same class as the old one, so the id of its loaded detail tells them
    // apart.
    ASSERT_TRUE(spinUntil([&] {
        auto* next = qobject_cast<BookDetailPage*>(navigator->currentRoute()->content());
        return next && next->detail().item.id == "like1";
    }));
    EXPECT_EQ(navigator->routes().size(), 2u);
}

TEST_F(BookDetailPageTest, ATextReplyClosesTheDetailOrReloadsIt) {
    navigator->resize(1000, 600);
    // Pushed directly and not through open(), which waits for a loaded detail. The script answers
    // this id with the bare text "close", and the stack falls from two routes back to one.
    navigator->pushNamed(
        QStringLiteral("/book_detail"),
        app::bookRouteArgument(QStringLiteral("book"), book("close"), app::BookType::Read));
    ASSERT_TRUE(spinUntil([&] { return navigator->routes().size() == 1; }))
        << "the detail page did not close itself";
    EXPECT_EQ(navigator->currentName(), "/home");
}

TEST_F(BookDetailPageTest, TheRouteTakesABookAndItsKindOnly) {
    const toolkit::RouteSettings wrong{QStringLiteral("/book_detail"), book("b")};
    try {
        // buildPage is expected to throw before it returns. If it does return a page, delete frees
        // it and FAIL reports the missing error.
        delete routes.buildPage(wrong, navigator.get());
        FAIL() << "a bare book was taken";
    } catch (const base::TypeError& error) {
        EXPECT_STREQ(error.what(),
                     "route /book_detail: the argument is not a map with a book under \"book\" "
                     "and its kind under \"bkType\"");
    }
}

}  // namespace
}  // namespace quenlo::pages::detail
