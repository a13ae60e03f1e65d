/*
 * Exercises the functions that tie a video's detail to its watch record: restoring the stored
 * choice, finding or creating the record, saving play positions and deriving the panel's start.
 * Details are built from play list strings, passed with the fixture's video store to the function
 * under test, and the result is read from the record's `extra` map. What reached the database is
 * checked apart from the store, by reading the table again.
 */
#include "pages/detail/watch_records.h"

#include "../browse/browse_test_support.h"
#include "pages/browse/record_lists.h"

#include <gtest/gtest.h>

namespace quenlo::pages::detail {
namespace {

using browse::test::makeSite;
using browse::test::runTask;

class WatchRecordsTest : public browse::test::BrowseFixture {
protected:
    // In `urls`, `$$$` parts the lists, `#` the episodes and `$` an episode's name from its
    // address, so "a$1#b$2" under "A" is one list with episodes a and b. The name, picture and
    // ratio set here are the values the tests expect back.
    std::shared_ptr<VideoDetail> detailOf(const QString& id, const QString& from,
                                          const QString& urls) {
        auto detail = std::make_shared<VideoDetail>(
            initVideoDetail(runtime::initVideoItem(id, "N" + id, site)));
        detail->item.pic = "p" + id;
        detail->item.ratio = 1.5;
        detail->playLists = parsePlayLists(from, urls);
        return detail;
    }
    // Reads the table, not the store's memory, so a record that was only created in memory does
    // not count.
    std::vector<app::HistoryRecordPtr> rows() {
        return app::loadHistoryRecordsNow(database, "vod_records");
    }
    runtime::SitePtr site = makeSite("s");
};

TEST_F(WatchRecordsTest, RestoreClampsTheChoiceAndPutsTheVideoFirst) {
    // List A has episodes a0 and a1, list B has b0 to b2. An unknown flag falls back to the first
    // list but keeps index 1, giving a1; index 7 is past B's end and becomes 0. With `sort` the
    // list is reversed, so index 0 names b2. Values of the wrong type count as absent.
    struct Case {
        base::ValueMap extra;
        const char* flag;
        std::int64_t index;
        const char* urlName;
    } cases[] = {
        {{}, "A", 0, "a0"},
        {{{"flag", "B"}, {"pIdx", 1}}, "B", 1, "b1"},
        {{{"flag", "gone"}, {"pIdx", 1}}, "A", 1, "a1"},
        {{{"flag", "B"}, {"pIdx", 7}}, "B", 0, "b0"},
        {{{"flag", "B"}, {"pIdx", 0}, {"sort", true}}, "B", 0, "b2"},
        {{{"flag", 3}, {"pIdx", "1"}}, "A", 0, "a0"},
    };
    for (const Case& c : cases) {
        app::HistoryRecord record;
        record.extra = c.extra;
        ASSERT_TRUE(
            restoreWatchChoice(record, parsePlayLists("A$$$B", "a0$1#a1$2$$$b0$1#b1$2#b2$3")));
        // The fallbacks "?" and -1 match no case, so a missing key fails.
        EXPECT_EQ(record.extra.at("flag").textOr("?"), c.flag);
        EXPECT_EQ(record.extra.at("pIdx").intOr(-1), c.index);
        EXPECT_EQ(record.extra.at("urlName").textOr("?"), c.urlName);
    }

    // An older record has to be there first, or being at the front would prove nothing.
    runTask(app::saveRecord(stores.video, app::recordForItem({"s", "old", "Old", "", {}})));
    const auto detail = detailOf("1", "A", "a$1#b$2");
    const app::HistoryRecordPtr record = runTask(restoreVideoRecord(stores.video, detail));
    EXPECT_EQ(stores.video.records().front(), record);
    EXPECT_EQ(record->extra.at("rt").numberOr(0), 1.5);
    EXPECT_EQ(rows().size(), 2u);

    // Without play lists: a record, but nothing saved.
    const auto empty = detailOf("2", "", "");
    const app::HistoryRecordPtr none = runTask(restoreVideoRecord(stores.video, empty));
    EXPECT_EQ(none->vid, "2");
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(stores.video.findRecord("s", "2"), nullptr);
}

TEST_F(WatchRecordsTest, FoundRecordsKeepTheirNameAndTakeTheItemsPictures) {
    auto stored = app::recordForItem({"s", "1", "Stored name", "old.png", {}});
    runTask(app::saveRecord(stores.video, stored));
    auto detail = detailOf("1", "A", "a$1");
    detail->item.name = "New name";
    detail->item.pict = QString();
    const app::HistoryRecordPtr found = findOrCreateWatchRecord(stores.video, detail->item);
    // Compares pointers: the store hands out its own object, so the picture changes below land in
    // the stored record.
    EXPECT_EQ(found, stored);
    EXPECT_EQ(found->name, "Stored name");
    EXPECT_EQ(found->pic, "p1");
    EXPECT_EQ(found->pict, QString());
    const app::HistoryRecordPtr fresh =
        findOrCreateWatchRecord(stores.video, detailOf("9", "A", "a$1")->item);
    // Creating a record does not add it to the store; that takes a separate save.
    EXPECT_EQ(stores.video.findRecord("s", "9"), nullptr);
    EXPECT_EQ(fresh->name, "N9");
}

TEST_F(WatchRecordsTest, PositionsSaveLoadAndHideUnknownSites) {
    const auto detail = detailOf("1", "A", "a$1#b$2#c$3");
    app::HistoryRecordPtr record = runTask(restoreVideoRecord(stores.video, detail));
    const VodEpisode last = detail->playLists.front().second.back();
    recordEpisodeChoice(*record, "A", 0, true, true, last.name);
    recordPlayPosition(*record, last, 1000, 2000, 61500);
    // Position 0 leaves no entry, which the "A_0" check below confirms after reloading.
    recordPlayPosition(*record, detail->playLists.front().second.front(), 1000, 2000, 0);
    runTask(app::saveRecord(stores.video, record));
    EXPECT_EQ(playStartOf(record.get(), last), (PlayStart{1000, 2000, 61500}));
    EXPECT_EQ(playStartOf(nullptr, last), PlayStart{});

    auto other = app::recordForItem({"gone", "2", "Other", "", {}});
    runTask(app::saveRecord(stores.video, other));

    // A fresh start: the table read back, the record of a site no longer configured hidden.
    app::RecordStore reloaded(database, "vod_records");
    runTask(browse::loadRecordsForSites(reloaded, {site}, std::nullopt));
    ASSERT_EQ(reloaded.records().size(), 1u);
    const app::HistoryRecord& back = *reloaded.records().front();
    // The key joins the flag and the episode's index: c is third in A, hence "A_2".
    EXPECT_EQ(back.extra.at("pc").toMap().at("A_2").intOr(0), 61500);
    EXPECT_FALSE(back.extra.at("pc").toMap().contains("A_0"));
    const PanelStart start = panelStartOf(back, false);
    EXPECT_EQ(start.flag, "A");
    EXPECT_TRUE(start.wide);
    EXPECT_TRUE(start.sort);
    // Hiding only filters what is loaded; the row of site "gone" is still in the table.
    EXPECT_EQ(rows().size(), 2u);

    runTask(app::deleteStoreRecord(reloaded, "s", "1"));
    EXPECT_EQ(rows().size(), 1u);
    // The one row left belongs to the hidden record, so clearing has to empty the table and not
    // just remove the loaded records.
    runTask(app::clearStoreRecords(reloaded));
    EXPECT_TRUE(rows().empty());
}

TEST_F(WatchRecordsTest, PanelStartDefaults) {
    app::HistoryRecord record;
    // All three values have the wrong type. The flag becomes empty and the index 0, while `wide`
    // takes the second argument of `panelStartOf`; a stored bool wins over that argument, as the
    // previous test shows.
    record.extra = {{"flag", 1}, {"pIdx", "2"}, {"wide", "yes"}};
    const PanelStart withLikes = panelStartOf(record, true);
    EXPECT_EQ(withLikes.flag, "");
    EXPECT_EQ(withLikes.index, 0);
    EXPECT_TRUE(withLikes.wide);
    EXPECT_FALSE(panelStartOf(record, false).wide);
}

}  // namespace
}  // namespace quenlo::pages::detail
