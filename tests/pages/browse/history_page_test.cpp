/*
 * Checks the pages that list saved records, from the record stores down to the database tables,
 * and the text that stands in for a missing cover. Records are saved first and then loaded through
 * the site list as a home start does it, which joins each one to its site's item; a page is built
 * over the stores after that. Several tests put the page in a navigator whose factory notes each
 * route, so that an opened detail page, or the lack of one, can be seen. Row counts come from the
 * database and the cards from the page, which shows whether both changed together.
 */
#include "pages/browse/history_page.h"
#include "browse_test_support.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/item_card_layout.h"
#include "pages/browse/record_lists.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>

namespace quenlo::pages::browse::test {
namespace {

// Saving and filling are separate steps on purpose: a test saves what it needs and then calls
// fill() once before it builds a page.
class HistoryTest : public BrowseFixture {
protected:
    // The record belongs to site "s", the one site that fill() knows, and has no picture; a test
    // that needs a cover sets it afterwards.
    void save(app::RecordStore& store, const QString& vid) {
        runTask(app::saveRecord(store, app::recordForItem({"s", vid, "N" + vid, "", {}})));
    }
    // The stores as a home start fills them, joined to their items.
    void fill() {
        // The list stands in for a configuration with one site, shared by the three stores.
        const runtime::SiteList list{makeSite("s")};
        runTask(loadRecordsForSites(stores.video, list, std::nullopt));
        runTask(loadRecordsForSites(stores.read, list, app::BookType::Read));
        runTask(loadRecordsForSites(stores.comic, list, app::BookType::Comic));
    }
    // Reads the table itself and not the store's records, so a change made only in memory would
    // not pass.
    std::size_t rows(const char* table) {
        return app::loadHistoryRecordsNow(database, table).size();
    }
};

// A record saved after the home start, of a site that had no record then, carries its site's
// name for the card's badge at once, in every store; the first site of a key names it.
TEST_F(HistoryTest, ARecordFirstSavedAfterTheStartNamesItsSite) {
    // Two sites share the key "t", so the lookup has to choose; the first, "第二站", must win.
    const runtime::SiteList list{makeSite("s", "演示站"), makeSite("t", "第二站"),
                                 makeSite("t", "同键后站")};
    for (app::RecordStore* store : {&stores.video, &stores.read, &stores.comic}) {
        SCOPED_TRACE(store->tableName().toStdString());
        runTask(loadRecordsForSites(*store, list, std::nullopt));
        // No record exists at the start, so the names found below cannot come from joining loaded
        // records.
        EXPECT_TRUE(store->records().empty());
        for (const auto& [key, name] : {std::pair{"s", "演示站"}, std::pair{"t", "第二站"}}) {
            runTask(app::saveRecord(*store, app::recordForItem({key, "new", "新", "", {}})));
            // Looked up by site key and item id, the pair that identifies a record.
            const app::HistoryRecordPtr saved = store->findRecord(key, "new");
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->siteName, name);
        }
    }
}

// Walks through the states in order: outside delete mode a long press does nothing, in it a tap
// deletes one record and a long press deletes the rest.
TEST_F(HistoryTest, DeleteModeTapsDeleteAndALongPressClearsOnlyThisTable) {
    save(stores.video, "1");
    save(stores.video, "2");
    // A record in another table, which must still be there after the clearing.
    save(stores.read, "r");
    fill();
    std::vector<QString> opened;
    HistoryPage* page = nullptr;
    toolkit::Navigator navigator([&](const toolkit::RouteSettings& route) -> QWidget* {
        opened.push_back(route.name);
        if (route.name == "/") return page = new WatchHistoryPage(services);
        return new QWidget;
    });
    navigator.resize(400, 600);
    navigator.pushNamed("/");
    navigator.show();
    EXPECT_EQ(page->title(), "观看记录");
    ASSERT_TRUE(spinUntil([&] { return page->listView()->itemWidgets().size() == 2; }));

    page->onDeleteModeLongPress();  // not in delete mode: nothing
    EXPECT_EQ(rows("vod_records"), 2u);

    page->toggleDeleteMode();
    EXPECT_TRUE(page->clearAllHint()->isVisibleTo(page));
    EXPECT_EQ(page->clearAllHint()->text(), "长按清空");
    // The same call that opens the detail outside delete mode; here it removes the record, leaving
    // one of two rows.
    page->onRecordTap(0);
    ASSERT_TRUE(spinUntil([&] { return page->listView()->itemWidgets().size() == 1; }));
    EXPECT_EQ(rows("vod_records"), 1u);
    // The one route is "/", opened at the start.
    EXPECT_EQ(opened.size(), 1u);  // no detail page

    page->onDeleteModeLongPress();
    ASSERT_TRUE(spinUntil([&] {
        return page->listView()->fullAreaStatus() == toolkit::ListStatus::Empty;
    })) << "the empty view";
    EXPECT_EQ(rows("vod_records"), 0u);
    EXPECT_EQ(rows("read_records"), 1u);
    // The mode stays on after the last record is gone; clearing does not end it.
    EXPECT_TRUE(page->deleteMode());
    // An empty history has nothing to load again, so unlike the category list its empty view has
    // no button.
    EXPECT_TRUE(page->listView()->statusView()->findChildren<QAbstractButton*>().isEmpty());
}

TEST_F(HistoryTest, TheCardsAndTheirBadgesStartInsideThePagePadding) {
    const AppliedTheme applied(app::builtInThemes()[0][0]);
    app::HistoryRecordPtr record = app::recordForItem({"s", "1", "N1", "", {}});
    // Gives the record an episode name to show on its card, next to its site's name.
    record->extra.insert(app::record_extra::kUrlName, QStringLiteral("第12集"));
    runTask(app::saveRecord(stores.video, record));
    fill();
    WatchHistoryPage page(services);
    page.resize(520, 400);
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.listView()->itemWidgets().size() == 1; }));
    QCoreApplication::processEvents();
    const QImage shot = page.grab().toImage();
    QWidget* card = page.listView()->itemWidgets()[0];
    const QRect box(card->mapTo(&page, QPoint(0, 0)), card->size());
    // Each badge, in its own colour, lies wholly inside the page: its first column is clear of
    // the page's left edge by the page padding.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::ToolTipBase}) {
        const QColor fill = card->palette().color(role);
        // The image width stands for "not found", since no column can reach it; the ASSERT_LT
        // below thereby tells a missing badge from a misplaced one.
        int left = shot.width();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = 0; x < box.center().x(); ++x)
                if (colourDistance(shot.pixelColor(x, y), fill) <= 12) left = std::min(left, x);
        ASSERT_LT(left, shot.width()) << "badge of role " << role << " drawn";
        // The scan begins at the page's edge and not at the card's, so a badge that sticks out of
        // its card to the left is measured too.
        EXPECT_GE(left, categoryPagePadding()) << "badge of role " << role;
    }
}

TEST_F(HistoryTest, ATapOpensTheDetailOfTheShelfsKind) {
    // Records in two stores, of which the comic shelf may show only its own.
    save(stores.comic, "c");
    save(stores.read, "r");
    fill();
    std::vector<toolkit::RouteSettings> opened;
    HistoryPage* page = nullptr;
    RecordingPictures pictures;
    services.pictures = &pictures;
    // Changes the loaded record in the store, so it has to come after fill() and before the page
    // is built.
    stores.comic.records()[0]->pic = "http://127.0.0.1/c.png";
    toolkit::Navigator navigator([&](const toolkit::RouteSettings& route) -> QWidget* {
        opened.push_back(route);
        if (route.name == "/") return page = new BookshelfPage(services, app::BookType::Comic);
        return new QWidget;
    });
    navigator.resize(400, 600);
    navigator.pushNamed("/");
    navigator.show();
    ASSERT_TRUE(spinUntil([&] { return !pictures.asked.isEmpty(); })) << "the cover";
    // Exactly one cover is asked for: the comic's, not that of the record in the read store.
    EXPECT_EQ(pictures.asked, QStringList{coverCacheKey("s###c")});
    EXPECT_EQ(page->title(), "书架");
    ASSERT_EQ(stores.comic.records().size(), 1u);
    page->onRecordTap(0);
    ASSERT_EQ(opened.back().name, "/book_detail");
    // A reference into the last route's arguments; it holds only while no further route is added
    // to the vector.
    const auto& map = std::any_cast<const app::RouteArgumentMap&>(opened.back().arguments);
    EXPECT_EQ(std::any_cast<runtime::BookItem>(map.at("book")).id, "c");
    EXPECT_EQ(std::any_cast<app::BookType>(map.at("bkType")), app::BookType::Comic);
}

// The placeholder text follows a fixed order: a picture or an unset pict gives none, then comes
// pict itself, then the first letter of the name, then "V".
TEST(RecordCover, PlaceholderText) {
    struct Case {
        QString pic;
        std::optional<QString> pict;
        QString name;
        // No value means that no text is shown, which differs from an empty text.
        std::optional<QString> shown;
    };
    // With pic "p" the text "x" is ignored. With pic blank, "x" is shown as it is, a blank pict
    // turns "Name" into "N", and a blank name as well leaves "V".
    const Case cases[] = {{"p", "x", "Name", std::nullopt},
                          {"", std::nullopt, "Name", std::nullopt},
                          {"", "x", "Name", "x"},
                          {"", "", "Name", "N"},
                          {"", "", "", "V"}};
    for (const Case& c : cases) {
        app::HistoryRecord record;
        record.pic = c.pic;
        record.pict = c.pict;
        record.name = c.name;
        EXPECT_EQ(recordCoverPlaceholderText(record), c.shown) << c.name.toStdString();
    }
}

}  // namespace
}  // namespace quenlo::pages::browse::test
