/*
 * Checks the arithmetic and the state behind an episode list without creating a widget. The layout
 * tests feed a computed EpisodeLayout into the scroll calculation, so the item sizes and the gap
 * of 10 fixed by the first test carry over into the expected offsets of the second. The model
 * tests build play lists from delimited text, then change source, order or position and read the
 * result back through the selection, the displayed list and the event. Order matters within these
 * tests, because each step starts from the state the previous one left.
 */
#include "pages/detail/episode_panel_model.h"

#include <gtest/gtest.h>

namespace quenlo::pages::detail {
namespace {

TEST(EpisodeLayout, SizesAndColumns) {
    // In these cases `likes` true puts every item in one row 44 high, and false wraps them into a
    // grid of items 38 high. The width is 1.2 times the height, doubled when wide: 44 gives 52.8
    // or 105.6.
    struct Case {
        int count;
        bool likes, wide;
        double screen;
        double height, width;
        int columns, rows;
    } cases[] = {
        {12, true, true, 1000, 44, 105.6, 12, 1}, {12, true, false, 1000, 44, 52.8, 12, 1},
        {12, false, false, 1000, 38, 45.6, 6, 2}, {12, false, true, 1000, 38, 91.2, 3, 4},
        {3, false, true, 200, 38, 91.2, 1, 3},
    };
    for (const Case& c : cases) {
        const EpisodeLayout l = episodeLayout(c.count, c.likes, c.wide, c.screen);
        EXPECT_DOUBLE_EQ(l.itemHeight, c.height);
        EXPECT_DOUBLE_EQ(l.itemWidth, c.width);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
        // Gaps lie between rows only, so two rows of 38 make 86.
        EXPECT_DOUBLE_EQ(l.contentHeight, c.rows * c.height + (c.rows - 1) * 10);
    }
}

TEST(EpisodeLayout, ScrollCentresTheItemWithinTheEnds) {
    const EpisodeLayout row = episodeLayout(20, true, false, 1000);  // 52.8 wide, 1046 content
    // Centring item 0 would give 26.4 - 150, which is negative, so the offset stops at 0.
    EXPECT_DOUBLE_EQ(episodeScrollOffset(row, 0, 300, 0), 0);
    EXPECT_DOUBLE_EQ(episodeScrollOffset(row, 10, 300, 0), 10 * 62.8 + 26.4 - 150);
    EXPECT_DOUBLE_EQ(episodeScrollOffset(row, 19, 300, 0), row.contentWidth - 300);
    EXPECT_DOUBLE_EQ(episodeScrollOffset(row, 10, 2000, 0), 0);       // shorter than the view
    const EpisodeLayout grid = episodeLayout(60, false, false, 600);  // 4 columns, 15 rows
    EXPECT_DOUBLE_EQ(episodeScrollOffset(grid, 33, 0, 100), 48 * 8 + 19 - 50);
    // Item 59 is in row 14, where centring gives 14 * 48 + 19 - 50 = 641. The content is 710 high,
    // so the offset stops at 610.
    EXPECT_DOUBLE_EQ(episodeScrollOffset(grid, 59, 0, 100), grid.contentHeight - 100);
    EXPECT_DOUBLE_EQ(episodeViewportHeight(300, true), 244);
    EXPECT_DOUBLE_EQ(episodeViewportHeight(300, false), 252);
}

TEST(EpisodeLayout, JumpRanges) {
    EXPECT_EQ(jumpRangeLabels(50), QStringList{"1 - 50"});
    // The last range ends at the count, even when it holds a single episode.
    EXPECT_EQ(jumpRangeLabels(51), (QStringList{"1 - 50", "51 - 51"}));
    EXPECT_EQ(jumpRangeLabels(120), (QStringList{"1 - 50", "51 - 100", "101 - 120"}));
    EXPECT_TRUE(jumpRangeLabels(0).isEmpty());
}

TEST(EpisodePanelModel, StartSourceChangesAndToggles) {
    const PlayLists lists = parsePlayLists("A$$$B", "1#2#3#4#5#6#7#8#9#10$$$x#y");
    // No list is called "gone", so the model falls back to the first source.
    EpisodePanelModel model(lists, "gone", 7, false, false);
    EXPECT_EQ(model.flag(), "A");
    // Taking the pending play also clears it, so one request starts playback once.
    EXPECT_TRUE(model.takePendingPlay());
    EXPECT_FALSE(model.pendingPlay());

    // A shorter source: the selection moves to its last episode, and it plays.
    model.chooseSource("B");
    EXPECT_EQ(model.selectedIndex(), 1);
    EXPECT_TRUE(model.pendingPlay());
    const app::AppEvent play = model.selectEvent(true);
    EXPECT_EQ(play.item<QString>(1), "B");
    EXPECT_EQ(play.item<std::int64_t>(2), 1);
    EXPECT_LT(play.item<std::int64_t>(2), model.episodeCount());

    model.chooseSource("A");
    model.select(0);
    model.toggleSort();
    EXPECT_EQ(model.selectedIndex(), 9);  // the same episode, now last
    EXPECT_EQ(model.displayed().front().name, "9");
    const std::uint64_t key = model.listKey();
    model.toggleWide();
    // The key changes with the width too, although the episodes and their order stay the same.
    EXPECT_NE(model.listKey(), key);
    const app::AppEvent toggled = model.selectEvent(false);
    EXPECT_TRUE(toggled.item<bool>(3));
    EXPECT_TRUE(toggled.item<bool>(4));
    EXPECT_FALSE(toggled.item<bool>(5));
    model.select(99);  // outside: ignored
    EXPECT_EQ(model.selectedIndex(), 9);
}

// Reversing the list keeps the chosen episode chosen, wherever it stood; so do the retries
// counted for it. Toggling back restores the first state.
TEST(EpisodePanelModel, TheOrderToggleKeepsTheChosenEpisode) {
    const PlayLists lists = parsePlayLists("A", "e1$u1#e2$u2#e3$u3#e4$u4");
    // With four episodes no position mirrors onto itself (1 becomes 2), so each toggle has to move
    // the selection.
    for (const std::int64_t chosen : {0, 1, 3}) {
        SCOPED_TRACE(chosen);
        EpisodePanelModel model(lists, "A", chosen, false, false);
        const QString name = model.displayed()[std::size_t(chosen)].name;
        EXPECT_EQ(model.nextRetry(), 1);
        model.toggleSort();
        // Stops the test on a wrong index before it is used to read the list.
        ASSERT_EQ(model.selectedIndex(), 3 - chosen);
        EXPECT_EQ(model.displayed()[std::size_t(model.selectedIndex())].name, name);
        const app::AppEvent saved = model.selectEvent(false);
        EXPECT_EQ(saved.item<std::int64_t>(2), 3 - chosen);
        EXPECT_TRUE(saved.item<bool>(4));
        EXPECT_EQ(model.nextRetry(), 2) << "the retries stayed at the old position";
        model.toggleSort();
        EXPECT_EQ(model.selectedIndex(), chosen);
        EXPECT_EQ(model.displayed()[std::size_t(chosen)].name, name);
    }
}

TEST(EpisodePanelModel, ThreeRetriesPerPosition) {
    const PlayLists lists = parsePlayLists("A", "1#2");
    EpisodePanelModel model(lists, "A", 0, false, false);
    EXPECT_EQ(model.nextRetry(), 1);
    EXPECT_EQ(model.nextRetry(), 2);
    EXPECT_EQ(model.nextRetry(), 3);
    // The used-up count belongs to the position and lasts until it is cleared, after which
    // counting starts at 1 again.
    EXPECT_EQ(model.nextRetry(), std::nullopt);
    model.clearRetries(0);
    EXPECT_EQ(model.nextRetry(), 1);
}

}  // namespace
}  // namespace quenlo::pages::detail
