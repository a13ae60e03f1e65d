/*
 * Runs the chapter controller against a scripted site and checks how channel events select, load,
 * prefetch and cache chapters. A replay, next or previous event makes the controller post its
 * choice and whether neighbours exist; the play data follows when the site has answered, so tests
 * wait for it. The controller posts on the same recorded channel the tests post on, so event
 * counts include the tests' own posts. Selected and current indexes are display positions, while
 * the cache goes by stored index; in reverse order position i of n is stored entry n - 1 - i.
 */
#include "pages/reader/data/chapter_controller.h"

#include "reader_data_support.h"

#include <memory>

namespace quenlo::pages::reader::test {
namespace {

// Answers "play" with the chapter's address as text (a list of pages for the comic list), an
// empty text for "empty", the JSON text of a map for "json"; counts the calls per address.
const QString kSiteScript = QStringLiteral(R"(//bc
const calls = {};
export function init(args) {}
export function play(flag, id, flags) {
  calls[id] = (calls[id] || 0) + 1;
  if (id === 'empty') return { content: '' };
  if (id === 'json') return JSON.stringify({ content: 'from json' });
  if (flag === 'Pages') return { content: [id + '/1.jpg', id + '/2.jpg'] };
  return { content: flag + ':' + id + ':' + flags.length };
}
export function callCount(id) { return calls[id] || 0; }
)");

class ChapterControllerTest : public ::testing::Test {
protected:
    ~ChapterControllerTest() override {
        // The controller goes first, while the site and the channel still exist, and one pass of
        // the event loop then lets replies already queued run out without it.
        controller.reset();
        QCoreApplication::processEvents();
    }

    ChapterController& make(app::BookType kind, ChapterLists lists, ChapterPanelStart start,
                            bool audio = false) {
        auto book = std::make_shared<ChapterBook>();
        book->site = site;
        book->kind = kind;
        book->audio = audio;
        book->lists = std::move(lists);
        // Assigning destroys the controller of an earlier make(), so a reference returned before
        // must not be used again. The recorded events stay, which is why some tests clear them.
        controller =
            std::make_unique<ChapterController>(ch.getter(), book, start, scripts.siteCall());
        return *controller;
    }
    std::int64_t calls(const QString& address) {
        // The count is kept inside the script, so it tells which requests really reached the site.
        // The -1 sets a reply that is no integer apart from a count of 0.
        return runTask(scripts.callSite(site, "callCount", {address}))->intOr(-1);
    }
    // The play data posted so far, in order, as the addresses of their chapters.
    QStringList loadedChapters() const {
        QStringList urls;
        for (const AppEvent& e : ch.named(AppEventName::BookPlaydataLoaded))
            urls << e.item<VodEpisode>(2).url;
        // Item 1 of the event is the reply and item 2 its chapter, whose address is unique within
        // a test list.
        return urls;
    }
    bool waitLoaded(int count) {
        // Counts the play data recorded so far and not just new ones, so a second load is awaited
        // with 2.
        return spinUntil([&] { return loadedChapters().size() >= count; });
    }
    std::pair<bool, bool> lastAvailability() const {
        // back() needs at least one recorded event of each name, so call this after a step that
        // reports the neighbours.
        return {ch.named(AppEventName::BookPlistHadPrev).back().item<bool>(1),
                ch.named(AppEventName::BookPlistHadNext).back().item<bool>(1)};
    }

    // Order matters: the next two members are set from this one, and the controller comes last so
    // that it is destroyed before what it uses.
    ScriptedSite scripted{kSiteScript, "s"};
    runtime::SiteScripts& scripts = scripted.scripts;
    runtime::SitePtr site = scripted.site;
    RecordingChannel ch;
    std::unique_ptr<ChapterController> controller;
};

TEST_F(ChapterControllerTest, AChoiceAnswersWithTheNeighboursThatExist) {
    struct Case {
        int count;
        int index;
        std::pair<bool, bool> prevNext;
    };
    // Of ten chapters, 0 and 9 lack a neighbour on one side and 4 has both; a single chapter has
    // none.
    for (const Case& c : {Case{10, 0, {false, true}}, Case{10, 9, {true, false}},
                          Case{10, 4, {true, true}}, Case{1, 0, {false, false}}}) {
        make(app::BookType::Read, {{"V", numberedChapters("V", c.count)}}, {"V", 0});
        ch.channel.post(AppEvent(AppEventName::BookPlistSelect, "V", c.index, false, false));
        EXPECT_EQ(lastAvailability(), c.prevNext) << c.count << " " << c.index;
        EXPECT_EQ(controller->selectedIndex(), c.index);
        EXPECT_TRUE(loadedChapters().empty()) << "a choice loads nothing by itself";
    }
}

TEST_F(ChapterControllerTest, StartsOnTheRecordsListOrTheFirst) {
    const ChapterLists lists{{"A", numberedChapters("A", 2)}, {"B", numberedChapters("B", 4)}};
    EXPECT_EQ(make(app::BookType::Read, lists, {"B", 3}).currentFlag(), "B");
    EXPECT_EQ(controller->chapterCount(), 4);
    // A list that no longer exists gives way to the first one, for the list shown and for the
    // selected one alike.
    EXPECT_EQ(make(app::BookType::Read, lists, {"Gone", 1}).currentFlag(), "A");
    EXPECT_EQ(controller->selectedFlag(), "A");

    controller->handleChapterNavigation(
        AppEvent(AppEventName::BookPlistSelect, "A", 1, false, false));
    // Showing a list does not select anything in it: the selection stays at chapter 1 of "A",
    // which is why going back to "A" returns to index 1.
    controller->showList("B");
    EXPECT_EQ(controller->currentIndex(), 0) << "another list starts at its first chapter";
    controller->showList("A");
    EXPECT_EQ(controller->currentIndex(), 1) << "the selected list shows its selected chapter";
}

TEST_F(ChapterControllerTest, ReplayPrevAndNextMoveAndLoadTheChapter) {
    make(app::BookType::Read, {{"V", numberedChapters("V", 10)}}, {"V", 3});
    std::vector<int> scrolled;
    QObject::connect(controller.get(), &ChapterController::currentChanged,
                     [&](int i) { scrolled.push_back(i); });

    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    ASSERT_TRUE(waitLoaded(1));
    const AppEvent first = ch.named(AppEventName::BookPlaydataLoaded).front();
    // The script answers with flag, address and the number of flags it was handed, here none.
    EXPECT_EQ(first.item<ValueMap>(1).at("content").toText(), "V:u3:0");
    EXPECT_EQ(lastAvailability(), (std::pair{true, true}));
    const AppEvent select = ch.named(AppEventName::BookPlistSelect).back();
    // Name, flag, index, wide and sort make 5 items; a layout change would have a sixth.
    EXPECT_EQ(select.size(), 5) << "the controller's choice is a chapter opened";
    EXPECT_EQ(select.item<std::int64_t>(2), 3);

    // Chapters 4 and 5 come in ahead; 6 does not.
    ASSERT_TRUE(spinUntil([&] {
        return controller->cachedContent({"V", 4, "", ""}) &&
               controller->cachedContent({"V", 5, "", ""});
    })) << "the next two chapters were not prefetched";
    EXPECT_EQ(controller->cachedContent({"V", 6, "", ""}), nullptr);
    // Prefetching stops two chapters ahead: from 3 it covers 4 and 5, so the site has never been
    // asked for 6.
    EXPECT_EQ(calls("u6"), 0);

    ch.channel.post(AppEvent(AppEventName::BookReadNext));
    ASSERT_TRUE(waitLoaded(2));
    EXPECT_EQ(loadedChapters().back(), "u4");
    EXPECT_EQ(calls("u4"), 1) << "the prefetched chapter is not fetched again";
    // Two posts in a row must each move one step from where the last one ended: from 4 to 3 and
    // then to 2, making four loads with the first two.
    ch.channel.post(AppEvent(AppEventName::BookReadPrev));
    ch.channel.post(AppEvent(AppEventName::BookReadPrev));
    ASSERT_TRUE(waitLoaded(4));
    EXPECT_EQ(loadedChapters(), (QStringList{"u3", "u4", "u3", "u2"}));
    EXPECT_EQ(scrolled, (std::vector<int>{3, 4, 3, 2}));
    // Going back to chapter 3 is answered from the cache filled by the first replay.
    EXPECT_EQ(calls("u3"), 1);
}

TEST_F(ChapterControllerTest, NothingHappensPastEitherEnd) {
    make(app::BookType::Read, {{"V", numberedChapters("V", 3)}}, {"V", 0});
    ch.channel.post(AppEvent(AppEventName::BookReadPrev));
    controller->showList("V");
    // The one event is the test's own post. Neither a step before the first chapter nor showing
    // the list already shown adds another.
    EXPECT_EQ(ch.events.size(), 1u) << ch.names().join(",").toStdString();

    make(app::BookType::Read, {{"V", numberedChapters("V", 3)}}, {"V", 2});
    ch.events.clear();
    ch.channel.post(AppEvent(AppEventName::BookReadNext));
    EXPECT_EQ(ch.names(), QStringList{"book_read_next"});

    // The last chapter prefetches nothing.
    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    ASSERT_TRUE(waitLoaded(1));
    // The chapter before the last one is not fetched either, so prefetching goes forward only.
    EXPECT_EQ(calls("u1"), 0);
    EXPECT_EQ(calls("u2"), 1);
}

TEST_F(ChapterControllerTest, InReverseOrderNextIsTheStoredChapterBefore) {
    // The fields are flag, index, wide and sort, so this starts at display position 2 in reverse
    // order.
    make(app::BookType::Read, {{"V", numberedChapters("V", 10)}}, {"V", 2, false, true});
    ch.channel.post(AppEvent(AppEventName::BookReadNext));
    ASSERT_TRUE(waitLoaded(1));
    EXPECT_EQ(loadedChapters(), QStringList{"u6"}) << "display position 3 is stored entry 10-1-3";
    // Prefetching follows the order shown: after position 3 come positions 4 and 5, which are
    // stored entries 5 and 4. The farther one is awaited first, and the nearer one must be there
    // by then.
    ASSERT_TRUE(spinUntil([&] { return controller->cachedContent({"V", 4, "", ""}); }));
    EXPECT_NE(controller->cachedContent({"V", 5, "", ""}), nullptr);
}

TEST_F(ChapterControllerTest, OnlyUsableContentIsCached) {
    // The addresses double as switches for the script: "empty" yields an empty text, "json" a map
    // written as JSON text.
    std::vector<VodEpisode> list{{"V", 0, "a", "empty"}, {"V", 1, "b", "json"}};
    make(app::BookType::Read, {{"V", list}}, {"V", 0});
    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    ASSERT_TRUE(waitLoaded(1));
    // Nobody opened the second chapter; it enters the cache as the prefetch of the first.
    ASSERT_TRUE(spinUntil([&] { return controller->cachedContent(list[1]); }));
    EXPECT_EQ(controller->cachedContent(list[1])->at("content").toText(), "from json")
        << "a JSON text reply counts as its map";
    // The empty reply was still posted to the reader, but it is not stored, so the next replay has
    // to ask the site again.
    EXPECT_EQ(controller->cachedContent(list[0]), nullptr);
    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    ASSERT_TRUE(waitLoaded(2));
    EXPECT_EQ(calls("empty"), 2) << "an empty chapter is asked for again";

    // Comic pages must be a non-empty list; a text is not cached.
    const ValueMap text{{"content", "page.jpg"}};
    const ValueMap pages{{"content", ValueList{"page.jpg"}}};
    make(app::BookType::Comic, {{"Pages", numberedChapters("Pages", 2)}}, {"Pages", 0});
    EXPECT_FALSE(controller->cacheChapterContent(text, {"Pages", 0, "", ""}));
    EXPECT_FALSE(
        controller->cacheChapterContent(ValueMap{{"content", ValueList{}}}, {"Pages", 0, "", ""}));
    EXPECT_TRUE(controller->cacheChapterContent(pages, {"Pages", 0, "", ""}));
    // The same list of pages that a comic accepts is refused for a novel, whose content must be a
    // text.
    EXPECT_FALSE(
        make(app::BookType::Read, {{"V", list}}, {"V", 0}).cacheChapterContent(pages, list[0]));
}

TEST_F(ChapterControllerTest, AudioBooksAreFetchedEachTimeWithoutPrefetch) {
    make(app::BookType::Read, {{"V", numberedChapters("V", 5)}}, {"V", 1}, true);
    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    ASSERT_TRUE(waitLoaded(2));
    // Both replays reach the site, so an audio reply is never served from the cache.
    EXPECT_EQ(calls("u1"), 2);
    EXPECT_EQ(calls("u2"), 0);

    // Cleared so that the count at the end covers the playing reports alone.
    ch.events.clear();
    ch.channel.post(AppEvent(AppEventName::BookAudioPostion, 3));
    EXPECT_EQ(controller->currentIndex(), 3);
    // With five chapters the valid positions are 0 to 4, so these two lie just outside and must
    // leave the current one as it is.
    for (int outside : {-1, 5}) ch.channel.post(AppEvent(AppEventName::BookAudioPostion, outside));
    EXPECT_EQ(controller->currentIndex(), 3);
    // One valid and two outside reports, all posted by the test; the controller follows playback
    // without posting a choice or loading.
    EXPECT_EQ(ch.events.size(), 3u) << "a playing report posts nothing";
}

TEST_F(ChapterControllerTest, TheOrderToggleKeepsTheChosenChapter) {
    make(app::BookType::Read, {{"V", numberedChapters("V", 10)}}, {"V", 2});
    ch.channel.post(AppEvent(AppEventName::BookPlistSelect, "V", 2, false, false));
    // Position 2 of 10 becomes 10 - 1 - 2 = 7. Both indexes must move together, or the panel would
    // mark a different chapter after the flip.
    controller->setSort(true);
    EXPECT_EQ(controller->currentIndex(), 7);
    EXPECT_EQ(controller->selectedIndex(), 7);
    EXPECT_EQ(controller->displayedList()[7].url, "u2") << "still the same chapter";
    const AppEvent posted = ch.named(AppEventName::BookPlistSelect).back();
    EXPECT_EQ(posted.size(), 6) << "an order change opens nothing";
    EXPECT_EQ(posted.item<std::int64_t>(2), 7);
    EXPECT_EQ(posted.item<bool>(4), true);

    // A width change is announced with the same six-item event, with wide as item 3 and sort as
    // item 4.
    controller->setWide(true);
    EXPECT_EQ(ch.named(AppEventName::BookPlistSelect).back().item<bool>(3), true);
    EXPECT_EQ(ch.named(AppEventName::BookPlistSelect).back().size(), 6);
}

TEST_F(ChapterControllerTest, AnOrderToggleBeforeTheChoiceCameBackKeepsTheChapterJustOpened) {
    // The detail page's channel delivers after the posting step: the tap's choice is still on
    // its way when the order flips.
    app::EventChannel queued(app::EventChannel::Delivery::Queued);
    std::vector<AppEvent> seen;
    const app::EventSubscription recording =
        queued.subscribe([&](const AppEvent& e) { seen.push_back(e); });
    auto book = std::make_shared<ChapterBook>();
    book->site = site;
    book->lists = {{"V", numberedChapters("V", 7)}};
    ChapterController queuedController([&] { return &queued; }, book, {"V", 0}, scripts.siteCall());
    // Posts the choice of chapter 1, but the queued channel has not delivered it when the next
    // line flips the order.
    queuedController.openChapter(1);
    queuedController.setSort(true);
    // Position 1 of 7 becomes 7 - 1 - 1 = 5. This holds before any delivery, so opening a chapter
    // selects it at once and does not wait for its own event.
    EXPECT_EQ(queuedController.selectedIndex(), 5);
    // Both events must have come back before the selection is checked again; taking the late index
    // 1 in the new order would select stored entry 5 instead of 1.
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }));
    // The choice of the tap comes back counted in the old order: still chapter u1.
    EXPECT_EQ(queuedController.selectedIndex(), 5);
    EXPECT_EQ(queuedController.displayedList()[5].url, "u1");
    // Events arrive in the order posted: the tap's choice is at 0 and the order change at 1.
    const AppEvent& toggled = seen[1];
    EXPECT_EQ(toggled.size(), 6);
    EXPECT_EQ(toggled.item<std::int64_t>(2), 5);
}

TEST_F(ChapterControllerTest, LoadsInFlightAreDroppedWhenCancelled) {
    make(app::BookType::Read, {{"V", numberedChapters("V", 10)}}, {"V", 0});
    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    // The request may already be on its way, and cancelling does not call it back: the site still
    // counts it below. What is dropped is the reply.
    controller->cancelPendingLoads();
    // The host answers in order: once this call is back, the chapter's reply has come too.
    EXPECT_EQ(calls("u0"), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(loadedChapters().empty()) << "a cancelled load posted its chapter";

    // Cancelling is not final; the next replay loads the same chapter as usual.
    ch.channel.post(AppEvent(AppEventName::BookReadReplay));
    ASSERT_TRUE(waitLoaded(1));
    ASSERT_TRUE(spinUntil([&] {
        // The prefetch may be running or already finished at this point, and either is fine, so
        // the test does not depend on timing.
        return controller->hasPendingLoad({"V", 1, "", ""}) ||
               controller->cachedContent({"V", 1, "", ""});
    }));
    // Closing the page with prefetches running: their replies find nobody and change nothing.
    controller.reset();
    // Asking the site for a count also waits until earlier calls are answered, so the prefetch
    // replies have come back before the last check.
    EXPECT_EQ(calls("u2"), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(loadedChapters(), QStringList{"u0"});
}

}  // namespace
}  // namespace quenlo::pages::reader::test
