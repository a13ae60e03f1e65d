/*
 * Drives an AudioBookSession without any page and checks what it does to the queue, the book's
 * record and the player. The usual path is to fill the queue, construct the session over it, start
 * it, and then wait on its observable values, since chapters are asked for and opened
 * asynchronously. The fixture's queue, record, address table and call counter outlive a session,
 * so one test can run several in turn and see what an earlier one left behind. Tests close their
 * sessions explicitly at the end, because closing is itself a step that acts on the player.
 */
#include "audio_test_support.h"

#include "app/event_channel.h"

namespace quenlo::pages::audio::test {
namespace {

using std::chrono::seconds;

// Adds nothing to the fixture. TEST_F takes the suite name from the class, so these tests need a
// type of their own.
class AudioBookSessionTest : public AudioSessionFixture {};

// Lets three chapters play through in real time with no control touched, so every move of the
// index comes from a chapter reaching its end.
TEST_F(AudioBookSessionTest, ChaptersPlayOneAfterAnotherOnTheirNaturalEnd) {
    fillBook(0);
    app::EventChannel channel;
    std::vector<std::int64_t> shown;
    auto subscription = channel.subscribe([&](const app::AppEvent& e) {
        if (e.is(app::AppEventName::BookAudioPostion)) shown.push_back(e.item<std::int64_t>(1));
    });
    queue.channel = [&] { return &channel; };
    std::vector<int> scrolled;
    AudioBookSession session(queue, services());
    // Set before the start, so a scroll made by the start itself would be recorded too.
    session.scrollTo = [&](int index, bool animate) {
        EXPECT_TRUE(animate);
        scrolled.push_back(index);
    };
    EXPECT_FALSE(session.hasPrevious.value());
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.playingIndex() == 0; })) << "chapter 0 did not open";
    EXPECT_TRUE(session.hasNext.value());
    // Index 2 alone would already hold while the last chapter is starting; the completed state is
    // what makes this wait last to its end.
    ASSERT_TRUE(waitUntil(
        [&] {
            return queue.index == 2 && session.playingIndex() == 2 &&
                   session.player()->state().completed;
        },
        20s))
        << "did not reach the end of the last chapter, at " << queue.index;
    // A move that must not happen cannot be waited for, so an unwanted advance gets some time to
    // show.
    settle(300ms);
    EXPECT_EQ(queue.index, 2) << "the end of the last chapter moves nothing";
    EXPECT_EQ(session.currentIndex.value(), 2);
    EXPECT_TRUE(session.hasPrevious.value());
    EXPECT_FALSE(session.hasNext.value());
    // The list scrolls for the two advances only, while the event below is also sent for the
    // chapter the session starts with.
    EXPECT_EQ(scrolled, (std::vector<int>{1, 2}));
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(playCalls, 3);
    EXPECT_TRUE(openedFile(*session.player()).endsWith("chapter_2.mp3"));
    EXPECT_EQ(record->extra.at("pIdx").intOr(-1), 2);
    EXPECT_EQ(record->extra.at("urlName").textOr(""), "c2");
    EXPECT_FALSE(storedPosition(0)) << "a chapter left at its end keeps no position";
    run(session.close());
}

TEST_F(AudioBookSessionTest, ChapterStartsAtItsSavedPositionElseAtTheOpeningSkip) {
    // Each row allows a window of one second, the lower bound included and the upper one not: a
    // saved 2600 must start at 2 s or later, but below 3 s.
    struct Case {
        std::int64_t sp, pc;
        seconds from, below;
    } cases[] = {
        {1500, 0, 1s, 2s},     // no saved position: the opening skip, whole seconds
        {1500, 2600, 2s, 3s},  // the saved position, whole seconds
        {1500, 500, 1s, 2s},   // a saved position under 1 s falls back to the opening skip
    };
    for (const Case& c : cases) {
        fillBook(0, {testMedia().flac});
        record->extra.insert("sp", c.sp);
        // A zero leaves the entry out altogether, so the first row covers a record without saved
        // positions, not one that holds a zero.
        if (c.pc) record->extra.insert("pc", ValueMap{{"g_0", c.pc}});
        // A player of its own each time: the shared one would go on with the chapter it has.
        AudioBookSession session(queue, services(false));
        session.start();
        // The value stays at zero until playback is reported, so the first one above it is read
        // close to the starting point.
        ASSERT_TRUE(waitUntil([&] { return session.position.value() > 0; }))
            << "no position for sp " << c.sp;
        const auto at = session.player()->state().position;
        EXPECT_GE(at, c.from) << "pc " << c.pc;
        EXPECT_LT(at, c.below) << "pc " << c.pc;
        run(session.close());
    }
}

TEST_F(AudioBookSessionTest, PositionIsSavedAtMostOnceASecondAndWhenPaused) {
    fillBook(0, {testMedia().flac});
    int saves = 0;
    stores.read.addListener([&] { ++saves; });
    int positions = 0;
    AudioBookSession session(queue, services());
    QObject::connect(&session.position, &toolkit::ChangeNotifier::changed, [&] { ++positions; });
    session.start();
    // Positions are in milliseconds. The count starts in the middle of playback, which keeps the
    // writes made while opening out of it.
    ASSERT_TRUE(waitUntil([&] { return session.position.value() >= 1500; })) << "no playback";
    const int savesBefore = saves;
    ASSERT_TRUE(waitUntil([&] { return session.position.value() >= 2500; })) << "no playback";
    EXPECT_GT(positions, 10) << "the player reports positions often";
    // Saves a second apart can fall on both ends of the measured second, for instance near 1500
    // and 2500, hence two and not one.
    EXPECT_LE(saves - savesBefore, 2) << "1 s of playback wrote the record that often";
    run(session.player()->pause());
    ASSERT_TRUE(waitUntil([&] { return storedPosition(0).value_or(0) >= 2500; }))
        << "the pause did not save the position";
    run(session.close());
}

TEST_F(AudioBookSessionTest, OfOverlappingRequestsOnlyTheLastChosenOpens) {
    fillBook(0, {testMedia().flac, mp3Chapters()[1], mp3Chapters()[2]});
    delays["u1"] = 400;  // the reply for chapter 1 comes after the one for chapter 2
    AudioBookSession session(queue, services());
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.playingIndex() == 0; })) << "chapter 0 did not open";
    runAudioCommand(session.chooseChapter(1), "test");
    // Chosen without waiting for chapter 1 to open, so that the two requests overlap.
    runAudioCommand(session.chooseChapter(2), "test");
    ASSERT_TRUE(waitUntil([&] { return session.playingIndex() == 2; })) << "chapter 2 did not open";
    // Longer than the 400 ms delay, so the late reply for chapter 1 has arrived before the checks
    // and had its chance to replace chapter 2.
    settle(700ms);
    EXPECT_EQ(session.playingIndex(), 2);
    EXPECT_TRUE(openedFile(*session.player()).endsWith("chapter_2.mp3"))
        << openedFile(*session.player()).toStdString();
    EXPECT_EQ(record->extra.at("pIdx").intOr(-1), 2);
    run(session.close());
}

// A site names network addresses only: a file of this machine or another protocol in a play
// reply opens nothing.
TEST_F(AudioBookSessionTest, AReplyNamingALocalFileOpensNothing) {
    // The same file as a plain path and as a file URL, then a network address whose protocol is
    // not accepted.
    for (const QString& address :
         {mp3Chapters()[0], QUrl::fromLocalFile(mp3Chapters()[0]).toString(),
          QStringLiteral("ftp://127.0.0.1/a.mp3")}) {
        SCOPED_TRACE(address.toStdString());
        fillBook(0);
        addresses[QStringLiteral("u0")] = address;
        AudioBookSession session(queue, services());
        session.start();
        // Without this wait the checks below would also pass if no request had been made at all.
        ASSERT_TRUE(waitUntil([&] { return playCalls > 0; })) << "the site was not asked";
        settle(300ms);
        EXPECT_EQ(session.playingIndex(), -1);
        EXPECT_TRUE(openedFile(*session.player()).isEmpty())
            << openedFile(*session.player()).toStdString();
        run(session.close());
        // The wait in the next round must see that round's own request.
        playCalls = 0;
    }
}

TEST_F(AudioBookSessionTest, TheStopOfTheChapterLeftKeepsTheNextChaptersPosition) {
    fillBook(0, {testMedia().flac, testMedia().missing});
    // Chapter 1 gets a saved position before it is chosen. Its file never reports one, so a
    // changed value could only come from chapter 0, written under the new index while it was being
    // stopped.
    record->extra.insert("pc", ValueMap{{"g_1", 5000}});
    AudioBookSession session(queue, services());
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.position.value() > 500; })) << "no playback";
    runAudioCommand(session.chooseChapter(1), "test");
    ASSERT_TRUE(waitUntil([&] {
        return openedFile(*session.player()) == served(testMedia().missing);
    })) << "chapter 1 was not opened";
    settle(500ms);
    EXPECT_EQ(storedPosition(1), 5000);
    EXPECT_EQ(session.playingIndex(), -1) << "a file that never reports is never the playing one";
    run(session.close());
}

TEST_F(AudioBookSessionTest, ClosingLeavesTheSharedPlayerLoadedAndDisposesAnOwnOne) {
    fillBook(0, {testMedia().flac});
    auto first = std::make_unique<AudioBookSession>(queue, services());
    first->start();
    // Chapter 0 must really be under way, so that there is something to pause on closing and to
    // take over afterwards.
    ASSERT_TRUE(waitUntil([&] { return first->playing.value() && first->position.value() > 0; }));
    const auto player = first->player();
    run(first->close());
    first.reset();
    EXPECT_FALSE(isDisposedPlayer(*player));
    EXPECT_FALSE(player->state().playing);

    // The page opens again: the chapter is taken over where it is, not asked for again.
    AudioBookSession again(queue, services());
    again.start();
    EXPECT_EQ(again.player(), player);
    EXPECT_EQ(again.playingIndex(), 0);
    // Still the one call made for the first session: the second one found the chapter loaded.
    EXPECT_EQ(playCalls, 1);
    run(again.playOrPause());
    ASSERT_TRUE(waitUntil([&] { return player->state().playing; })) << "did not resume";
    run(again.close());

    AudioBookSession own(queue, services(false));
    own.start();
    ASSERT_FALSE(own.player() == player);
    run(own.close());
    // The closed session still hands out its player, which is how the disposal can be seen.
    EXPECT_TRUE(isDisposedPlayer(*own.player()));
}

TEST_F(AudioBookSessionTest, ControlsDriveThePlayer) {
    fillBook(0, {testMedia().flac});
    AudioBookSession idle(queue, services());
    // The site is still asked, but it has no address to give.
    addresses.clear();  // nothing plays: the duration stays zero
    idle.start();
    ASSERT_TRUE(waitUntil([&] { return playCalls == 1; }));
    run(idle.playOrPause());
    settle(200ms);
    EXPECT_FALSE(idle.player()->state().playing) << "play/pause at zero duration does nothing";
    run(idle.close());

    // Fills the addresses again for the second half, which needs a chapter that really opens.
    fillBook(0, {testMedia().flac});
    AudioBookSession session(queue, services());
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.duration.value() > 0s; }));
    run(session.cycleRate());
    ASSERT_TRUE(waitUntil([&] { return session.rate.value() == 1.25; })) << session.rate.value();
    run(session.resetRate());
    ASSERT_TRUE(waitUntil([&] { return session.rate.value() == 1.0; }));
    // Paused first, so that the position reached below comes from the seek and not from playing
    // on.
    run(session.player()->pause());
    run(session.seekToSeconds(2));
    ASSERT_TRUE(waitUntil([&] { return session.player()->state().position >= 2s; }));
    // Whole seconds by integer division: anything from 2000 to 2999 gives 2.
    EXPECT_EQ(session.position.value() / 1000, 2);
    run(session.playOrPause());
    EXPECT_TRUE(session.player()->state().playing);
    run(session.close());
}

}  // namespace
}  // namespace quenlo::pages::audio::test
