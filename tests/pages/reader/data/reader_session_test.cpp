/*
 * Drives ReaderSession with no page around it. The fixture plays the other side of the event
 * channel: it posts loaded chapters, failures and whether neighbouring chapters exist, then checks
 * the session's state, its notices and the requests it posted back. Delivery is synchronous, so
 * state set by a posted event can be checked on the next line, while a turn or pull that waits for
 * an answer is started detached and polled with spinUntil. Chapter requests share one pending
 * guard, which an answer, a failure or a timeout has to release before another goes out.
 */
#include "pages/reader/data/reader_session.h"

#include "reader_data_support.h"

#include "app/detached_task.h"

namespace quenlo::pages::reader::test {
namespace {

using Direction = ReaderSession::Direction;

TEST(SplitParagraphs, EveryLineBreakFormCutsExactly) {
    struct Case {
        QString text;
        QStringList paragraphs;
    };
    // Matching is literal. Of the forms listed, \n, <br>, <br/> and <br /> cut, while an
    // upper-case tag or one with two spaces stays in the text. A \r\n leaves its \r on the
    // paragraph before, and a break at the end gives a last, empty paragraph.
    const Case cases[] = {
        {"a\nb<br/>c<br />d", {"a", "b", "c", "d"}},
        {"a<br>b", {"a", "b"}},
        {"one line", {"one line"}},
        {"ends\n", {"ends", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb", {"a\r", "b"}},
        {"a<BR>b<br  />c", {"a<BR>b<br  />c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitParagraphs(c.text), c.paragraphs);
}

// A reader session on a channel whose other side the test plays.
class ReaderSessionTest : public ::testing::Test {
protected:
    // A wait still running when its session goes is woken and ends on the next turn of the loop.
    ~ReaderSessionTest() override {
        // Reset by hand, because the session has to be gone before the loop turns, while the
        // channel its getter points to is still alive. Plain member destruction would leave no
        // turn in between.
        session.reset();
        QCoreApplication::processEvents();
    }
    ReaderSession& open(ReaderSession::Kind kind, ReaderSession::Options options = {}) {
        // The new session is built before the assignment destroys the old one, so a test that
        // reopens clears the pointer first; otherwise two sessions would exist on the channel for
        // a moment.
        session = std::make_unique<ReaderSession>(kind, ch.getter(), options);
        // Connected ahead of start(), so that nothing emitted while starting is missed.
        QObject::connect(session.get(), &ReaderSession::notice,
                         [this](const QString& t) { notices << t; });
        QObject::connect(session.get(), &ReaderSession::jumpToTopRequested, [this] { ++jumps; });
        session->start();
        return *session;
    }
    // The digits after the first letter become the episode index, so "c2" has index 2. A position
    // of 0.0 stands for no stored position.
    void answerNovel(const QString& name, const QString& text, double position = 0.0) {
        ch.channel.post(AppEvent(AppEventName::BookNovelLoaded,
                                 VodEpisode{"V", name.mid(1).toInt(), name, "u"}, text, position));
    }
    void availability(bool prev, bool next) {
        ch.channel.post(AppEvent(AppEventName::BookPlistHadPrev, prev));
        ch.channel.post(AppEvent(AppEventName::BookPlistHadNext, next));
    }
    // Counts since the last events.clear(). The recorder also hears what the fixture posts, so
    // this suits event names that the test does not post itself.
    int requests(AppEventName name) const { return int(ch.named(name).size()); }

    // Declared before the session, because the getter handed to it captures this object's address.
    RecordingChannel ch;
    std::unique_ptr<ReaderSession> session;
    QStringList notices;
    int jumps = 0;
};

TEST_F(ReaderSessionTest, OpensByAskingForTheChosenChapter) {
    open(ReaderSession::Kind::Novel);
    EXPECT_EQ(ch.names(), QStringList{"book_read_replay"});
    EXPECT_EQ(session->loadState(), ReaderLoadState::Loading);

    // With a getter that yields null there is nowhere to post the request, and start() has to cope
    // with that without reporting a failure.
    ReaderSession alone(ReaderSession::Kind::Comic, [] { return nullptr; });
    alone.start();
    EXPECT_EQ(alone.loadState(), ReaderLoadState::Loading) << "no channel: it stays loading";
}

TEST_F(ReaderSessionTest, TheFirstChapterTitlesAndRestoresAppendedOnesDoNot) {
    open(ReaderSession::Kind::Novel);
    answerNovel("c1", "a\nb", 500.0);
    EXPECT_EQ(session->title(), "c1");
    EXPECT_EQ(session->loadState(), ReaderLoadState::Shown);
    EXPECT_EQ(session->takeRestoreOffset(), 500.0);
    EXPECT_EQ(session->takeRestoreOffset(), std::nullopt) << "used once";

    answerNovel("c2", "c<br>d<br>e", 80.0);
    EXPECT_EQ(session->title(), "c1");
    EXPECT_EQ(session->takeRestoreOffset(), std::nullopt);
    // Two paragraphs come from the first answer and three from the second. The second chapter thus
    // begins at paragraph 2, and its chapterIndex is 1, its place among the loaded chapters,
    // although its episode index is 2.
    ASSERT_EQ(session->paragraphs().size(), 5u);
    EXPECT_EQ(session->paragraphs()[2].text, "c");
    EXPECT_EQ(session->paragraphs()[2].chapterIndex, 1);
    EXPECT_NE(session->paragraphs()[2].key, session->paragraphs()[1].key);
    ASSERT_EQ(session->chapterMarks().size(), 2u);
    EXPECT_EQ(session->chapterMarks()[1].firstParagraph, 2);

    // The title follows the chapter with the most paragraphs in view, the later on a tie.
    const auto& p = session->paragraphs();
    // One paragraph of each chapter in view is a tie, which goes to c2. Once paragraph 0 is
    // reported as well, c1 leads by two to one.
    session->setParagraphVisible(1, p[1].key, true);
    session->setParagraphVisible(2, p[2].key, true);
    EXPECT_EQ(session->title(), "c2");
    // Position and key must agree for a report to count, so one that arrives late, for a paragraph
    // no longer at that position, cannot change the title.
    session->setParagraphVisible(2, p[1].key, false);
    EXPECT_EQ(session->title(), "c2") << "a report for another paragraph's key is dropped";
    session->setParagraphVisible(0, p[0].key, true);
    EXPECT_EQ(session->title(), "c1");

    // Without a position nothing is restored.
    session = nullptr;
    ch.events.clear();
    open(ReaderSession::Kind::Novel);
    answerNovel("c1", "a", 0.0);
    EXPECT_EQ(session->takeRestoreOffset(), std::nullopt);
}

TEST_F(ReaderSessionTest, AFailedChapterEmptiesTheText) {
    open(ReaderSession::Kind::Novel);
    answerNovel("c1", "a\nb");
    // The failure is for c2, yet the text of c1 goes too: the failed state keeps no earlier
    // chapter.
    ch.channel.post(AppEvent(AppEventName::BookLoadedError, VodEpisode{"V", 2, "c2", "u"}));
    EXPECT_EQ(session->loadState(), ReaderLoadState::Failed);
    EXPECT_TRUE(session->paragraphs().empty());
    EXPECT_TRUE(session->chapterMarks().empty());
    session->reloadChapter();
    EXPECT_EQ(session->loadState(), ReaderLoadState::Loading);
    // One from start(), one from reloadChapter().
    EXPECT_EQ(requests(AppEventName::BookReadReplay), 2);
}

TEST_F(ReaderSessionTest, TurnButtonsAskOnceAndNoticeTheEnds) {
    open(ReaderSession::Kind::Novel);
    answerNovel("c1", "a");
    availability(true, false);
    // Detached, because a turn that posts a request stays suspended until its answer comes, and
    // the test has to go on to post that answer.
    app::runDetached(session->turnChapter(Direction::Next), "turn");
    EXPECT_EQ(notices, QStringList{"到底了"});
    EXPECT_EQ(requests(AppEventName::BookReadNext), 0);

    availability(false, true);
    app::runDetached(session->turnChapter(Direction::Next), "turn");
    app::runDetached(session->turnChapter(Direction::Next), "turn");
    EXPECT_EQ(requests(AppEventName::BookReadNext), 1) << "a second press while one waits";
    EXPECT_TRUE(session->paragraphs().empty()) << "a turn replaces the text";
    const auto left = ch.named(AppEventName::BookReadPos);
    ASSERT_EQ(left.size(), 1u);
    // Leaving by a turn reports offset 0.0, and does so once, since the second press is dropped
    // before it reports anything.
    EXPECT_EQ(left[0].item<double>(2), 0.0);

    answerNovel("c2", "b");
    ASSERT_TRUE(spinUntil([&] { return !session->requestPending(); }));
    EXPECT_EQ(jumps, 1);
    // Availability is still the pair posted before the turn, with no previous chapter, so this
    // ends in a notice even though c2 was reached from c1.
    app::runDetached(session->turnChapter(Direction::Previous), "turn");
    EXPECT_EQ(notices.back(), "到头了");
}

TEST_F(ReaderSessionTest, PullsAtTheEndsNoticeAndSettleAtOnce) {
    open(ReaderSession::Kind::Comic);
    // No availability has been posted yet, and until it is both directions count as ends.
    app::runDetached(session->edgePull(Direction::Previous), "pull");
    EXPECT_EQ(notices, QStringList{"到头了"});
    EXPECT_FALSE(session->requestPending());
    app::runDetached(session->edgePull(Direction::Next), "pull");
    EXPECT_EQ(notices.back(), "到底了");

    availability(true, true);
    app::runDetached(session->edgePull(Direction::Next), "pull");
    EXPECT_EQ(requests(AppEventName::BookReadNext), 1);
    // The answer carries a position of 1234.0, but a chapter reached by a pull still asks for the
    // jump to the top.
    ch.channel.post(AppEvent(AppEventName::BookComicLoaded, VodEpisode{"P", 1, "p1", "u"},
                             QStringList{"1.jpg"}, 1234.0));
    ASSERT_TRUE(spinUntil([&] { return !session->requestPending(); }));
    EXPECT_EQ(jumps, 1) << "a comic pull shows the new chapter from its top";
    EXPECT_EQ(session->comicImages(), QStringList{"1.jpg"});
}

TEST_F(ReaderSessionTest, AnUnansweredRequestStopsGuardingAfterItsBound) {
    ReaderSession::Options options;
    options.requestBound = std::chrono::milliseconds(50);
    open(ReaderSession::Kind::Novel, options);
    answerNovel("c1", "a");
    availability(true, true);
    app::runDetached(session->turnChapter(Direction::Next), "turn");
    EXPECT_TRUE(session->requestPending());
    ASSERT_TRUE(spinUntil([&] { return !session->requestPending(); }, std::chrono::seconds(2)))
        << "the guard stayed set without an answer";
    EXPECT_EQ(jumps, 0) << "a request that timed out does not count as loaded";
    app::runDetached(session->turnChapter(Direction::Next), "turn");
    // The first request plus a new one, which could not have gone out with the guard still set.
    EXPECT_EQ(requests(AppEventName::BookReadNext), 2);

    // A failure clears it as well.
    ch.channel.post(AppEvent(AppEventName::BookLoadedError, VodEpisode{"V", 2, "c2", "u"}));
    ASSERT_TRUE(spinUntil([&] { return !session->requestPending(); }));
}

TEST_F(ReaderSessionTest, TheNextChapterComesNearTheEndAndAgainAfterTheTextIsEmptied) {
    open(ReaderSession::Kind::Novel);
    answerNovel("c1", "a");
    availability(false, true);
    // The numbers are extent, offset and viewport height. Here 1000 - 700 leaves 300, above the
    // limit of 600 / 6 = 100; the next call leaves 50 and asks.
    session->nearEnd(1000, 700, 600);
    EXPECT_EQ(requests(AppEventName::BookReadNext), 0) << "more than a sixth of a screen left";
    session->nearEnd(1000, 950, 600);
    EXPECT_EQ(requests(AppEventName::BookReadNext), 1);
    EXPECT_EQ(session->chapterMarks().size(), 1u) << "appended, not replaced";
    answerNovel("c2", "b");
    ASSERT_TRUE(spinUntil([&] { return !session->requestPending(); }));
    // Only 40 remain, but the extent is still the 1000 that was asked for already, so scrolling on
    // near the same end does not repeat the request.
    session->nearEnd(1000, 960, 600);
    EXPECT_EQ(requests(AppEventName::BookReadNext), 1) << "the same extent asks once";

    // After an emptied text the extents start again: the same extent asks again.
    ch.channel.post(AppEvent(AppEventName::BookLoadedError, VodEpisode{"V", 3, "c3", "u"}));
    EXPECT_EQ(session->lastAutoNextExtent(), 0.0);
    answerNovel("c3", "c");
    session->nearEnd(1000, 950, 600);
    EXPECT_EQ(requests(AppEventName::BookReadNext), 2);

    // A text shorter than the screen asks for the next chapter at once.
    answerNovel("c4", "d");
    ASSERT_TRUE(spinUntil([&] { return !session->requestPending(); }));
    // An extent of 0 means there is nothing to scroll, so the request cannot wait for a scroll
    // near the end. The guard has to be clear first, or the request would be dropped.
    session->fillScreen(0);
    EXPECT_EQ(requests(AppEventName::BookReadNext), 3);
}

TEST_F(ReaderSessionTest, APositionIsReportedForTheChapterInViewWithItsOwnOffset) {
    open(ReaderSession::Kind::Novel);
    answerNovel("c1", "a\nb");
    answerNovel("c2", "c\nd");
    const std::vector<ChapterPlace> places{{0}, {900}};
    const auto& p = session->paragraphs();
    // Reading the first chapter while the second is loaded below it.
    session->setParagraphVisible(1, p[1].key, true);
    // Chapter c1 starts at 0, so the offset stays 400. Further down, 1150 lies in c2, which starts
    // at 900, and is reported as 1150 - 900 = 250.
    session->scrollEnded(places, 400);
    auto reports = ch.named(AppEventName::BookReadPos);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].item<VodEpisode>(1).name, "c1");
    EXPECT_EQ(reports[0].item<double>(2), 400.0);

    session->setParagraphVisible(1, p[1].key, false);
    session->setParagraphVisible(2, p[2].key, true);
    session->setParagraphVisible(3, p[3].key, true);
    session->scrollEnded(places, 1150);
    reports = ch.named(AppEventName::BookReadPos);
    EXPECT_EQ(reports.back().item<VodEpisode>(1).name, "c2");
    EXPECT_EQ(reports.back().item<double>(2), 250.0);

    // Nothing in view (a jump): the chapter that starts above the offset.
    session->setParagraphVisible(2, p[2].key, false);
    session->setParagraphVisible(3, p[3].key, false);
    // With no visible paragraph the places decide: 100 is past the start at 0 and before the one
    // at 900, which gives chapter 0 with 100 - 0.
    EXPECT_EQ(session->positionToReport(places, 100), (std::pair{0, 100.0}));
}

TEST_F(ReaderSessionTest, BarsAndControlsFollowScrollAndDoubleTap) {
    ReaderSession::Options options;
    options.hideControlsAfter = std::chrono::milliseconds(30);
    open(ReaderSession::Kind::Comic, options);
    session->showControls();
    EXPECT_TRUE(session->barsVisible());
    EXPECT_FALSE(session->barsTimerRunning()) << "a shown bar gets no hide timer";
    EXPECT_TRUE(session->sideButtonsVisible());
    ASSERT_TRUE(spinUntil([&] { return !session->sideButtonsVisible(); }));

    session->scrolledTo(40);
    EXPECT_FALSE(session->barsVisible());
    // At 40 the bars are hidden, so this call brings them back on the hide timer. Scrolling to 10
    // afterwards shows them because of the position.
    session->showControls();
    EXPECT_TRUE(session->barsVisible());
    ASSERT_TRUE(spinUntil([&] { return !session->barsVisible(); }));
    session->scrolledTo(10);
    EXPECT_TRUE(session->barsVisible());
}

}  // namespace
}  // namespace quenlo::pages::reader::test
