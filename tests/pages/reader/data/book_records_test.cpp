/*
 * Checks how a visit to a book finds or makes its history record, saves choices and positions in
 * it and perhaps removes it on leaving, and how a site's play reply becomes an event for the
 * reader. A visit runs restore() first, then choose() or storePosition() on the restored record,
 * and leave() last. The record lives both as an object in a store and as a table row whose "extra"
 * column is JSON text; many checks read the row, which proves that the change was saved. Most
 * tests run each task to its end with runTask, while the listener test posts to a channel and has
 * to wait for the save.
 */
#include "pages/reader/data/book_records.h"

#include "reader_data_support.h"

#include "base/json.h"
#include "pages/reader/data/book_detail_events.h"

namespace quenlo::pages::reader::test {
namespace {

const QString kRead = QString::fromLatin1(app::kReadRecordsTable);
const QString kComic = QString::fromLatin1(app::kComicRecordsTable);

// The volumes differ in length on purpose: indexes 3 and 4 exist in the second but not in the
// first, so an index can be valid for one and out of range for the other.
ChapterLists twoVolumes() {
    return {{"Volume 1", numberedChapters("Volume 1", 3)},
            {"Volume 2", numberedChapters("Volume 2", 5)}};
}

// The "book_plist_select" of a chosen chapter (short) or of a layout change (long).
AppEvent chose(const QString& flag, int index, bool sort = false) {
    // Item 0 of an event is its name, so flag, index, wide and sort are items 1 to 4 and the event
    // has size 5.
    return AppEvent(AppEventName::BookPlistSelect, flag, index, false, sort);
}
AppEvent relaid(const QString& flag, int index, bool sort) {
    // The sixth item is what sets a layout change apart from an opened chapter. Wide is fixed to
    // true here, and the tests read that value back.
    return AppEvent(AppEventName::BookPlistSelect, flag, index, true, sort, false);
}

using BookRecordsTest = RecordsFixture;

TEST_F(BookRecordsTest, FindOrCreateTakesTheStoredRecordAndTheBooksPictures) {
    runtime::BookItem book = bookOf("b1");
    book.circle = true;
    const app::HistoryRecordPtr made = findOrCreateReadRecord(stores.read, book);
    EXPECT_EQ(made->site, "s");
    EXPECT_EQ(made->vid, "b1");
    EXPECT_EQ(made->pic, book.pic);
    EXPECT_EQ(made->extra.at("cc").toBool(), true);
    EXPECT_EQ(made->extra.at("rt").toDouble(), 0.7);
    EXPECT_EQ(stores.read.findRecord("s", "b1"), nullptr) << "a new record is not in the store";

    // Saving is what enters the record in the store; until then a second lookup would make another
    // one.
    runTask(app::saveRecord(stores.read, made));
    book.pic = "http://127.0.0.1/new.jpg";
    book.name = "Renamed";
    const app::HistoryRecordPtr found = findOrCreateReadRecord(stores.read, book);
    // Compares pointers, not contents: the lookup hands out the stored object itself, with its
    // picture brought up to date from the book.
    EXPECT_EQ(found, made);
    EXPECT_EQ(found->pic, "http://127.0.0.1/new.jpg");
    EXPECT_EQ(found->name, "Book b1") << "the stored record keeps its name";
}

TEST_F(BookRecordsTest, RestoreFallsBackToAChoiceThatExists) {
    struct Case {
        ValueMap extra;
        QString flag;
        std::int64_t index;
        QString urlName;
    };
    // In the third case the list is shown in reverse: position 1 of 5 is stored entry 5 - 1 - 1 =
    // 3, hence "c3". An unknown list falls back to the first one but keeps index 2, which fits
    // there, while index 7 is past its 3 chapters and becomes 0. Values of the wrong type, a
    // number as flag or a text as index, count as missing.
    const Case cases[] = {
        {{}, "Volume 1", 0, "c0"},
        {{{"flag", "Volume 2"}, {"pIdx", 4}}, "Volume 2", 4, "c4"},
        {{{"flag", "Volume 2"}, {"pIdx", 1}, {"sort", true}}, "Volume 2", 1, "c3"},
        {{{"flag", "Gone"}, {"pIdx", 2}}, "Volume 1", 2, "c2"},
        {{{"flag", "Volume 1"}, {"pIdx", 7}}, "Volume 1", 0, "c0"},
        {{{"flag", 3}, {"pIdx", "2"}}, "Volume 1", 0, "c0"},
    };
    for (const Case& c : cases) {
        app::HistoryRecord record;
        record.extra = c.extra;
        ASSERT_TRUE(restoreReadChoice(record, twoVolumes()));
        EXPECT_EQ(record.extra.at("flag").toText(), c.flag)
            << base::toJsonText(Value(c.extra)).toStdString();
        EXPECT_EQ(record.extra.at("pIdx").toInt(), c.index)
            << base::toJsonText(Value(c.extra)).toStdString();
        EXPECT_EQ(record.extra.at("urlName").toText(), c.urlName);
    }
    app::HistoryRecord none;
    // With no list there is nothing to choose, so the result is false and the record stays
    // untouched.
    EXPECT_FALSE(restoreReadChoice(none, {}));
    EXPECT_TRUE(none.extra.empty());
}

TEST_F(BookRecordsTest, AChosenChapterKeepsTheRecordALayoutChangeDoesNot) {
    BookRecordVisit visit(stores.read, bookOf("b1"));
    runTask(visit.restore(twoVolumes()));
    ASSERT_TRUE(visit.madeByThisVisit());
    EXPECT_EQ(rowOf(kRead, "b1").at("name").toText(), "Book b1") << "restoring saves the record";

    // A layout change is saved like a choice but sets no "keep", so by itself it does not protect
    // the record from removal when the visit ends.
    EXPECT_TRUE(runTask(visit.choose(relaid("Volume 2", 1, true), twoVolumes())));
    // Parsed from the table row and not taken from the record in memory, so it fails if choose()
    // did not write.
    ValueMap extra = base::parseJson(rowOf(kRead, "b1").at("extra").toText()).toMap();
    EXPECT_EQ(extra.at("flag").toText(), "Volume 2");
    EXPECT_EQ(extra.at("pIdx").toInt(), 1);
    EXPECT_EQ(extra.at("wide").toBool(), true);
    EXPECT_EQ(extra.at("sort").toBool(), true);
    EXPECT_EQ(extra.at("urlName").toText(), "c3") << "the name in the order shown";
    EXPECT_FALSE(extra.contains("keep"));

    // The short event carries sort as false, so the order is the stored one again and position 2
    // is "c2".
    EXPECT_TRUE(runTask(visit.choose(chose("Volume 1", 2), twoVolumes())));
    extra = base::parseJson(rowOf(kRead, "b1").at("extra").toText()).toMap();
    EXPECT_EQ(extra.at("keep").toInt(), 1);
    EXPECT_EQ(extra.at("urlName").toText(), "c2");

    // Volume 1 has chapters 0 to 2, so index 3 is refused with false and not clamped.
    EXPECT_FALSE(runTask(visit.choose(chose("Volume 1", 3), twoVolumes())));
    // The index must be an integer value. A real such as 1.0 is an argument error and throws,
    // unlike an index out of range.
    EXPECT_THROW(
        runTask(visit.choose(AppEvent(AppEventName::BookPlistSelect, "Volume 1", 1.0, false, false),
                             twoVolumes())),
        app::EventArgumentError);
}

TEST_F(BookRecordsTest, LeavingRemovesOnlyARecordThisVisitMadeWithoutKeep) {
    {  // Only looked at: gone from the store and the table.
        BookRecordVisit visit(stores.comic, bookOf("looked"));
        runTask(visit.restore(twoVolumes()));
        // Shows that restoring alone already wrote a row, so its absence later is the work of
        // leave().
        ASSERT_FALSE(rowOf(kComic, "looked").empty());
        runTask(visit.leave());
        EXPECT_TRUE(rowOf(kComic, "looked").empty());
        EXPECT_EQ(stores.comic.findRecord("s", "looked"), nullptr);
    }
    {  // A chapter was opened: it stays.
        BookRecordVisit visit(stores.comic, bookOf("opened"));
        runTask(visit.restore(twoVolumes()));
        // Opening a chapter sets "keep", the mark that makes leave() spare a record this visit
        // made.
        runTask(visit.choose(chose("Volume 1", 0), twoVolumes()));
        runTask(visit.leave());
        EXPECT_FALSE(rowOf(kComic, "opened").empty());
    }
    {  // An older record without "keep" (saved before, say by an order change) is not this
       // visit's to remove.
        const app::HistoryRecordPtr older = findOrCreateReadRecord(stores.comic, bookOf("older"));
        older->extra.insert("sort", true);
        runTask(app::saveRecord(stores.comic, older));
        // The record was saved before this visit began, so restore() finds it instead of making
        // one, and leave() lets it be even without "keep".
        BookRecordVisit visit(stores.comic, bookOf("older"));
        runTask(visit.restore(twoVolumes()));
        EXPECT_FALSE(visit.madeByThisVisit());
        runTask(visit.leave());
        EXPECT_FALSE(rowOf(kComic, "older").empty());
        EXPECT_NE(stores.comic.findRecord("s", "older"), nullptr);
    }
    {  // Left before any record was found: nothing to remove.
        BookRecordVisit visit(stores.comic, bookOf("early"));
        runTask(visit.leave());
        // The two left are "opened" and "older" from the blocks above, which share this store;
        // adding a block that leaves a record changes the count.
        EXPECT_EQ(stores.comic.records().size(), 2u);
    }
}

TEST_F(BookRecordsTest, PositionsAreRealsAndZeroRemovesThem) {
    BookRecordVisit visit(stores.read, bookOf("b1"));
    runTask(visit.restore(twoVolumes()));
    const VodEpisode chapter{"Volume 2", 3, "c3", "u3"};
    runTask(visit.storePosition(chapter, 1234.5));
    ValueMap extra = base::parseJson(rowOf(kRead, "b1").at("extra").toText()).toMap();
    // Positions sit in the "pc" map under the list's flag, an underscore and the chapter index:
    // "Volume 2" and 3 give "Volume 2_3".
    EXPECT_EQ(extra.at("pc").toMap().at("Volume 2_3").toDouble(), 1234.5);
    EXPECT_EQ(readPositionOf(visit.record().get(), chapter), 1234.5);

    runTask(visit.storePosition(chapter, 0.0));
    extra = base::parseJson(rowOf(kRead, "b1").at("extra").toText()).toMap();
    EXPECT_TRUE(extra.at("pc").isMap()) << "the map stays";
    EXPECT_FALSE(extra.at("pc").toMap().contains("Volume 2_3"));
    // A missing entry reads as 0.0, so removing the entry for position 0 loses nothing.
    const double none = readPositionOf(visit.record().get(), chapter);
    EXPECT_EQ(none, 0.0);
    EXPECT_EQ(readPositionOf(nullptr, chapter), 0.0);
}

TEST_F(BookRecordsTest, AWholeNumberPositionReadsBackAsThatPosition) {
    // JSON writers may drop the point of a whole real: 1234 must still be 1234.0.
    database.insertRowNow(kRead, ValueMap{{"site", "s"},
                                          {"vid", "b9"},
                                          {"name", "N"},
                                          {"pic", ""},
                                          {"time", 5},
                                          {"extra", R"({"pc":{"V_0":1234,"V_1":"77"}})"}});
    // Loaded afresh from the table, so the numbers have gone through the JSON parser, where 1234
    // may arrive as an integer.
    const auto loaded = app::loadHistoryRecordsNow(database, kRead);
    ASSERT_EQ(loaded.size(), 1u);
    // Name and address are empty because the lookup key is built from flag and index alone.
    EXPECT_EQ(readPositionOf(loaded.front().get(), {"V", 0, "", ""}), 1234.0);
    EXPECT_EQ(readPositionOf(loaded.front().get(), {"V", 1, "", ""}), 0.0) << "a text is none";
    EXPECT_EQ(readPositionOf(loaded.front().get(), {"V", 2, "", ""}), 0.0);
}

TEST_F(BookRecordsTest, RecordsSavedHereLoadBack) {
    for (const char* id : {"a", "b", "c"}) {
        BookRecordVisit visit(stores.read, bookOf(id));
        runTask(visit.restore(twoVolumes()));
        runTask(visit.choose(chose("Volume 2", 1), twoVolumes()));
    }
    // A second visit to a stored book reuses its record, which is why three rows and not four are
    // loaded below.
    BookRecordVisit again(stores.read, bookOf("a"));
    runTask(again.restore(twoVolumes()));
    runTask(again.storePosition({"Volume 2", 1, "c1", "u1"}, 80.25));
    const auto loaded = app::loadHistoryRecordsNow(database, kRead);
    ASSERT_EQ(loaded.size(), 3u);
    const auto a =
        std::find_if(loaded.begin(), loaded.end(), [](auto& r) { return r->vid == "a"; });
    ASSERT_NE(a, loaded.end());
    // The fields are flag, index, wide and sort; the last two are false because the chapter choice
    // above sent them so.
    EXPECT_EQ(chapterPanelStartOf(**a), (ChapterPanelStart{"Volume 2", 1, false, false}));
    EXPECT_EQ(readPositionOf(a->get(), {"Volume 2", 1, "", ""}), 80.25);
}

TEST(BookContentEvent, ThePlayReplyBecomesTheReadersEvent) {
    const VodEpisode chapter{"V", 2, "c2", "u2"};
    app::HistoryRecord record;
    // The position under "V_2" belongs to the chapter above and goes into comic and novel events;
    // "sp" and "ep" go into the audio event.
    record.extra = ValueMap{{"sp", 1000}, {"ep", 2000}, {"pc", ValueMap{{"V_2", 55.5}}}};
    struct Case {
        const char* what;
        app::BookType kind;
        bool audio;
        ValueMap reply;
        // Empty means that no event at all is expected, which differs from expecting an error
        // event.
        std::optional<AppEventName> answer;
    };
    // The content must fit the kind of book: a list for a comic, a text for a novel. Another type
    // or no content gives the error event, but an audio reply with an empty address gives none.
    const Case cases[] = {
        {"comic pages",
         app::BookType::Comic,
         false,
         {{"content", ValueList{"a.jpg", 7}}},
         AppEventName::BookComicLoaded},
        {"comic text",
         app::BookType::Comic,
         false,
         {{"content", "a.jpg"}},
         AppEventName::BookLoadedError},
        {"novel text",
         app::BookType::Read,
         false,
         {{"content", "one\ntwo"}},
         AppEventName::BookNovelLoaded},
        {"novel list",
         app::BookType::Read,
         false,
         {{"content", ValueList{}}},
         AppEventName::BookLoadedError},
        {"novel nothing", app::BookType::Read, false, {}, AppEventName::BookLoadedError},
        {"audio address",
         app::BookType::Read,
         true,
         {{"url", "http://127.0.0.1/a.mp3"}, {"header", ValueMap{{"ua", 5}}}},
         AppEventName::BookStartPlay},
        {"audio empty", app::BookType::Read, true, {{"url", ""}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto event = bookContentEvent(c.reply, chapter, c.kind, c.audio, &record);
        ASSERT_EQ(event.has_value(), c.answer.has_value()) << c.what;
        if (!event) continue;
        EXPECT_TRUE(event->is(*c.answer)) << c.what << ": " << event->name().toStdString();
        // The start-play event carries the chapter as item 3, the other events here, the error
        // included, as item 1.
        EXPECT_EQ(event->item<VodEpisode>(event->is(AppEventName::BookStartPlay) ? 3 : 1), chapter);
    }
    // This and the audio check below pick table rows by number, so a row added before them shifts
    // what they test.
    const auto comic =
        bookContentEvent(cases[0].reply, chapter, app::BookType::Comic, false, &record);
    // Entries that are not text are converted rather than dropped: the 7 in the list becomes "7".
    // The header value 5 becomes "5" in the same way.
    EXPECT_EQ(comic->item<QStringList>(2), (QStringList{"a.jpg", "7"}));
    EXPECT_EQ(comic->item<double>(3), 55.5);
    const auto audio =
        bookContentEvent(cases[5].reply, chapter, app::BookType::Read, true, &record);
    EXPECT_EQ(audio->item<ValueMap>(2).at("ua").toText(), "5");
    EXPECT_EQ(audio->item<std::int64_t>(4), 1000);
    EXPECT_EQ(audio->item<std::int64_t>(5), 2000);
}

TEST_F(BookRecordsTest, TheDetailListenerSavesChoicesAndPositionsAndAnswersPlayData) {
    RecordingChannel ch;
    const ChapterLists lists = twoVolumes();
    BookRecordVisit visit(stores.read, bookOf("b1"));
    runTask(visit.restore(lists));
    // Declared after the channel, the visit and the lists it works with, so it is destroyed before
    // them.
    BookDetailEvents events(ch.getter(), visit, lists, app::BookType::Read, false);

    ch.channel.post(chose("Volume 2", 4));
    ch.channel.post(
        AppEvent(AppEventName::BookReadPos, VodEpisode{"Volume 2", 4, "c4", "u4"}, 300.0));
    // The listener saves on its own after the post returns, so the test polls the row until the
    // raw JSON text contains the position.
    ASSERT_TRUE(spinUntil([&] {
        const ValueMap row = rowOf(kRead, "b1");
        return row.at("extra").textOr("").contains("300");
    })) << "the position was not saved";
    // Set by the first post: a chapter choice arriving over the channel marks the record just as a
    // direct call to choose() does.
    EXPECT_EQ(visit.record()->extra.at("keep").toInt(), 1);

    ch.channel.post(AppEvent(AppEventName::BookPlaydataLoaded, ValueMap{{"content", "x<br>y"}},
                             VodEpisode{"Volume 2", 4, "c4", "u4"}));
    const auto loaded = ch.named(AppEventName::BookNovelLoaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].item<QString>(2), "x<br>y");
    // The position comes from the record saved above, since the play data event carries none. The
    // text, markup included, is passed on unchanged.
    EXPECT_EQ(loaded[0].item<double>(3), 300.0);
}

}  // namespace
}  // namespace quenlo::pages::reader::test
