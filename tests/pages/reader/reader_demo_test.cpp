// A demo novel and a demo comic read from their detail page's side: a real script host answers
// the chapters, the read records live in a real database, and the bookshelf shows the result.

#include "reader_pages_support.h"

#include "base/json.h"

#include "pages/browse/browse_services.h"
#include "pages/browse/history_page.h"
#include "pages/browse/record_lists.h"
#include "pages/reader/comic_page_image.h"
#include "pages/reader/comic_reader_page.h"
#include "pages/reader/data/book_detail_events.h"
#include "pages/reader/data/chapter_controller.h"
#include "pages/reader/novel_reader_page.h"
#include "toolkit/paged_list_view.h"

#include <QTimer>
#include <QToolButton>

namespace quenlo::pages::reader::test {
namespace {

// Chapters of 60 paragraphs for "n/<i>", three pages for "c/<i>".
const QString kDemoSite = QStringLiteral(R"(//bc
export function init(args) {}
export function play(flag, id, flags) {
  const [kind, n] = id.split('/');
  if (kind === 'c')
    return { content: [1, 2, 3].map(p => 'http://127.0.0.1/demo/' + n + '-' + p + '.jpg') };
  const lines = [];
  for (let i = 0; i < 60; i++) lines.push('第' + n + '章 第' + i + '段 山高水长，路远人稀，灯下读书。');
  return { content: lines.join('\n') };
}
)");

// The id is what the script's play() splits at the slash, so demoChapters("n", 5)[1] is named
// "第1章", has the id "n/1" and is answered with the 60 paragraphs of chapter 1. The index and both
// numbers count from 0.
std::vector<VodEpisode> demoChapters(const QString& kind, int count) {
    std::vector<VodEpisode> list;
    for (int i = 0; i < count; ++i)
        list.push_back(
            {"正文", i, QStringLiteral("第%1章").arg(i), kind + "/" + QString::number(i)});
    return list;
}

// The detail page's side of one visit: its record, its listener and its chapter controller.
struct DetailVisit {
    // The order matters: restore() runs first, so the record that chapterPanelStartOf()
    // dereferences is there and the controller starts from what an earlier visit stored. The
    // listener is in place before the controller is built on the same channel.
    DetailVisit(app::RecordStore& store, const runtime::BookItem& book,
                std::shared_ptr<ChapterBook> chapters, runtime::SiteCall call,
                app::EventChannelGetter channel)
        : visit(store, book), lists(chapters->lists) {
        runTask(visit.restore(lists));
        events.emplace(channel, visit, lists, chapters->kind, false);
        controller = std::make_unique<ChapterController>(
            channel, chapters, chapterPanelStartOf(*visit.record()), std::move(call));
    }
    // The controller goes first, while the visit and its listener still exist, and then leave()
    // ends the visit. A test therefore closes the scope of a DetailVisit before it looks at the
    // stored row.
    ~DetailVisit() {
        controller.reset();
        runTask(visit.leave());
    }
    // The listener is built from visit and lists, so it is declared after both and destroyed
    // before them.
    BookRecordVisit visit;
    ChapterLists lists;
    std::optional<BookDetailEvents> events;
    std::unique_ptr<ChapterController> controller;
};

class ReaderDemoTest : public RecordsFixture {
protected:
    runtime::BookItem book(const QString& id) {
        runtime::BookItem b = runtime::initBookItem(id, "演示" + id, site);
        b.pic = "http://127.0.0.1/cover.jpg";
        return b;
    }
    // One list of five chapters. The prefix picks the script's branch: "c" gives picture
    // addresses, anything else gives text. A new ChapterBook is made per call, so a second visit
    // can learn of the first only through the record store.
    std::shared_ptr<ChapterBook> chapters(app::BookType kind, const QString& prefix) {
        auto c = std::make_shared<ChapterBook>();
        c->site = site;
        c->kind = kind;
        c->lists = {{"正文", demoChapters(prefix, 5)}};
        return c;
    }
    // The shelf of the kind as the bookshelf page shows it.
    std::size_t shelfCards(app::BookType kind) {
        app::RecordStore& store = app::recordStoreForBookKind(stores, kind);
        // The records are loaded before the page is built, so the shelf has them to show.
        runTask(browse::loadRecordsForSites(store, {site}, kind));
        browse::BrowseServices services;
        services.records = &stores;
        services.pictures = &window.pictures;
        browse::BookshelfPage shelf(services, kind);
        shelf.resize(400, 800);
        shelf.show();
        // A function that returns a value cannot use ASSERT_TRUE, so a timeout is recorded here
        // and the count of 0 fails the caller's comparison too.
        EXPECT_TRUE(spinUntil([&] { return !shelf.listView()->itemWidgets().empty(); }));
        return shelf.listView()->itemWidgets().size();
    }
    // Reads the row from the database, not the record a visit holds in memory, so it shows what
    // was really saved. The extra column holds JSON text.
    ValueMap storedExtra(const char* table, const QString& id) {
        return base::parseJson(rowOf(QString::fromLatin1(table), id).at("extra").toText()).toMap();
    }

    // scripts refers into scripted and site is taken from it, so scripted has to be declared
    // first.
    ScriptedSite scripted{kDemoSite, "demo"};
    runtime::SiteScripts& scripts = scripted.scripts;
    runtime::SitePtr site = scripted.site;
    ReaderWindow window;
    app::EventChannel channel{app::EventChannel::Delivery::Synchronous};
    app::EventChannelGetter getter = [this] { return &channel; };
};

TEST_F(ReaderDemoTest, ANovelReadAcrossAChapterIsOnTheShelfWithItsChapterAndPosition) {
    // Declared outside the visit's scope because the stored row and the second visit are compared
    // with it later.
    double position = 0;
    {
        DetailVisit detail(stores.read, book("n1"), chapters(app::BookType::Read, "n"),
                           scripts.siteCall(), getter);
        detail.controller->openChapter(0);
        auto* page = window.open<NovelReaderPage>("/book_novel_reader", getter);
        ASSERT_TRUE(spinUntil([&] { return page->paragraphViews().size() == 60; }))
            << "the first chapter did not come";
        EXPECT_EQ(page->titleText(), "第0章");
        // Paragraph views can exist before they are laid out. Until the extent is above 0, a jump
        // to the end would go nowhere.
        ASSERT_TRUE(spinUntil([&] { return page->maxExtent() > 0; }));

        // Reading on past the end brings the next chapter below.
        page->jumpTo(page->maxExtent());
        // 60 paragraphs of chapter 0 plus 60 of chapter 1: the next chapter is added and the first
        // one stays.
        ASSERT_TRUE(spinUntil([&] { return page->paragraphViews().size() == 120; }));
        ASSERT_TRUE(spinUntil([&] { return !page->session().requestPending(); }));
        // Lets the event loop run for 300 ms without scrolling before the next jump. The timer can
        // only fire while spinUntil turns the loop.
        QTimer settle;
        settle.setSingleShot(true);
        settle.start(300);
        ASSERT_TRUE(spinUntil([&] { return !settle.isActive(); }));
        position = 200;
        // The saved position counts from the start of its chapter, not of the whole view: if
        // chapter 1 started at 5000, the jump would go to 5200 and 200 would be stored.
        page->jumpTo(page->chapterPlaces()[1].start + position);
        ASSERT_TRUE(spinUntil([&] {
            // The map may not exist until a position has been saved, so both the pointer and its
            // type are tested before the lookup. The key is the list's name and the chapter index,
            // here "正文_1".
            const Value* pc = detail.visit.record()->extra.find("pc");
            return pc && pc->isMap() && pc->toMap().at("正文_1").numberOr(0) == position;
        })) << "the position in the second chapter was not saved";
        EXPECT_EQ(page->titleText(), "第1章");
        window.navigator->pop();
    }
    const ValueMap extra = storedExtra(app::kReadRecordsTable, "n1");
    EXPECT_EQ(extra.at("pIdx").toInt(), 1);
    EXPECT_EQ(extra.at("urlName").toText(), "第1章");
    EXPECT_EQ(extra.at("pc").toMap().at("正文_1").toDouble(), position);
    EXPECT_FALSE(extra.at("pc").toMap().contains("正文_0")) << "the chapter left behind";
    EXPECT_EQ(shelfCards(app::BookType::Read), 1u);

    // Coming back opens the second chapter where it was left.
    DetailVisit again(stores.read, book("n1"), chapters(app::BookType::Read, "n"),
                      scripts.siteCall(), getter);
    // No openChapter() call comes before this, so index 1 can only come from the restored record.
    EXPECT_EQ(again.controller->currentIndex(), 1);
    auto* page = window.open<NovelReaderPage>("/book_novel_reader", getter);
    // The view itself stands at 200, with no chapter start added, so the second chapter is now at
    // the top and the first is not loaded above it.
    ASSERT_TRUE(spinUntil([&] { return page->pixels() == position; }))
        << "the stored position was not restored";
    EXPECT_EQ(page->titleText(), "第1章");
}

TEST_F(ReaderDemoTest, AComicPagedThroughIsOnTheShelfAtItsLastChapter) {
    {
        DetailVisit detail(stores.comic, book("c1"), chapters(app::BookType::Comic, "c"),
                           scripts.siteCall(), getter);
        detail.controller->openChapter(0);
        auto* page = window.open<ComicReaderPage>("/book_comic_reader", getter);
        ASSERT_TRUE(spinUntil([&] { return page->pageViews().size() == 3; }));
        EXPECT_EQ(page->titleText(), "第0章");
        for (int chapter = 1; chapter <= 2; ++chapter) {
            // The next chapter must be known before the button is pressed.
            ASSERT_TRUE(spinUntil([&] { return page->session().hasNext(); }));
            page->jumpTo(page->maxExtent());
            page->nextButton()->click();
            ASSERT_TRUE(spinUntil(
                [&] { return page->titleText() == QStringLiteral("第%1章").arg(chapter); }));
            ASSERT_TRUE(spinUntil([&] { return !page->session().requestPending(); }));
            // Unlike the novel, a new comic chapter starts again from the top.
            EXPECT_EQ(page->pixels(), 0);
            // The script names pictures chapter-page, so the first page of chapter 1 ends in
            // "/1-1.jpg".
            EXPECT_TRUE(
                page->pageViews()[0]->address().contains(QStringLiteral("/%1-1").arg(chapter)));
        }
        EXPECT_TRUE(spinUntil([&] {
            // Chapter 3 was never opened, as the loop stops at 2. The episode is built anew here,
            // so the cache has to find it by its values.
            return detail.controller->cachedContent(demoChapters("c", 5)[3]) != nullptr;
        })) << "the next chapter was not fetched ahead";
        window.navigator->pop();
    }
    const ValueMap extra = storedExtra(app::kComicRecordsTable, "c1");
    EXPECT_EQ(extra.at("pIdx").toInt(), 2);
    EXPECT_EQ(extra.at("keep").toInt(), 1);
    EXPECT_EQ(shelfCards(app::BookType::Comic), 1u);

    // A comic only looked at leaves nothing behind.
    {
        // The visit restores and leaves like the others but opens no chapter, and that alone must
        // not create a row.
        DetailVisit looked(stores.comic, book("c2"), chapters(app::BookType::Comic, "c"),
                           scripts.siteCall(), getter);
    }
    EXPECT_TRUE(rowOf(QString::fromLatin1(app::kComicRecordsTable), "c2").empty());
}

}  // namespace
}  // namespace quenlo::pages::reader::test
