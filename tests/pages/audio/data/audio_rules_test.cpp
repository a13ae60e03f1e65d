/*
 * Checks the plain calculations behind the audio pages, without a player or a database. The first
 * tests compare the list offset, rate and time text functions with exact results. The music tests
 * move a MusicPlayback's index with a seeded random source, first as a peek and then for real, and
 * turn a detail map into pieces.
 */
#include "pages/audio/data/audio_page_rules.h"
#include "pages/audio/data/music_session.h"

#include <gtest/gtest.h>

namespace quenlo::pages::audio {
namespace {

using namespace std::chrono_literals;

TEST(AudioRulesTest, CurrentRowStandsInTheMiddleWithinTheList) {
    struct Case {
        int index, count;
        double viewport, offset;
    } cases[] = {
        {0, 20, 300, 0},                // first row of a long list
        {10, 20, 300, 600 + 30 - 150},  // centred
        {19, 20, 300, 1200 - 300},      // last row: the list's end, not beyond
        {2, 3, 300, 0},                 // a list shorter than the viewport
        {0, 0, 300, 0},                 // nothing to scroll
    };
    const double row = audioListRowHeight(12);
    ASSERT_EQ(row, 60);
    // For row 10 the middle lies at 600 + 30 = 630, and less half the viewport that gives 480. Row
    // 19 would give 1140 + 30 - 150 = 1020, but the offset stops at 900, where the list's end
    // meets the viewport's.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(centredListOffset(c.index, c.count, row, c.viewport), c.offset)
            << c.index << " of " << c.count;
}

TEST(AudioRulesTest, RateStepsWrapAfterThree) {
    double rate = 1.0;
    QStringList texts;
    // The assignment inside the call carries each rate into the next step; after 3.00 the steps go
    // on at 0.25, not at 1.00.
    for (int i = 0; i < 10; ++i) texts << playbackRateText(rate = nextPlaybackRate(rate));
    EXPECT_EQ(texts.join(' '), "x1.25 x1.50 x1.75 x2.00 x2.25 x2.50 x2.75 x3.00 x0.25 x0.50");
}

TEST(AudioRulesTest, TimeTextHasHoursThenTwoDigitMinutesAndSeconds) {
    EXPECT_EQ(audioTimeText(0us), "0:00:00");
    // The fraction is cut off, not rounded: 65.999999 s shows 5 seconds after the minute, not 6.
    EXPECT_EQ(audioTimeText(65'999'999us), "0:01:05");
    EXPECT_EQ(audioTimeText(3h + 2min + 1s), "3:02:01");
}

TEST(MusicIndexTest, ShuffleAndEndsDecideTheNeighbours) {
    platform::SeededRandomSource random(7);
    struct Case {
        int count, index;
        MusicShuffleMode shuffle;
        bool next, previous;
    } cases[] = {
        {3, 0, MusicShuffleMode::None, true, false}, {3, 2, MusicShuffleMode::None, false, true},
        {3, 1, MusicShuffleMode::All, true, true},   {0, 0, MusicShuffleMode::None, false, false},
        {0, 0, MusicShuffleMode::All, false, false},  // nothing to pick from
    };
    for (const Case& c : cases) {
        MusicPlayback playback;
        playback.items.resize(std::size_t(c.count));
        playback.index = c.index;
        playback.shuffle = c.shuffle;
        // With true as the third argument the call only tells whether there is a neighbour to move
        // to.
        EXPECT_EQ(nextMusicIndex(playback, random, true), c.next) << c.count << "/" << c.index;
        EXPECT_EQ(previousMusicIndex(playback, random, true), c.previous)
            << c.count << "/" << c.index;
        EXPECT_EQ(playback.index, c.index) << "a peek moves nothing";
    }
}

TEST(MusicIndexTest, MovesStepOrPickWithinTheList) {
    platform::SeededRandomSource random(3);
    MusicPlayback playback;
    playback.items.resize(4);
    playback.index = 1;
    EXPECT_TRUE(nextMusicIndex(playback, random));
    EXPECT_EQ(playback.index, 2);
    EXPECT_TRUE(previousMusicIndex(playback, random));
    EXPECT_EQ(playback.index, 1);
    playback.shuffle = MusicShuffleMode::All;
    // Shuffled picks are random, so the loop checks their range and not a sequence.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(nextMusicIndex(playback, random));
        ASSERT_GE(playback.index, 0);
        ASSERT_LT(playback.index, 4);
    }
}

TEST(MusicIndexTest, DetailListsBecomeSitePieces) {
    auto site = std::make_shared<runtime::SiteSource>();
    // In urls, $$$ parts the groups, # the pieces and $ a name from its id; volumes names the
    // groups by position. Only the first group's two pieces are expected, not x$y.
    const base::ValueMap detail{{"volumes", "专辑曲目$$$other"},
                                {"urls", "晨光$media/track_1.mp3#露水$media/track_2.mp3$$$x$y"},
                                {"book_pic", "http://127.0.0.1/c.jpg"}};
    const auto items = musicItemsFromDetail(detail, site);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].name, "露水");
    EXPECT_EQ(items[1].id, "media/track_2.mp3");
    EXPECT_EQ(items[1].flag, "专辑曲目");
    EXPECT_EQ(items[1].site, site);
}

}  // namespace
}  // namespace quenlo::pages::audio
