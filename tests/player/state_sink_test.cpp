/*
 * Adds values to the sinks and counts what listeners of the matching streams receive. Delivery is
 * queued, so a test waits for the last value it expects before it checks that something else did
 * not arrive. Whether a repeated value is dropped is decided per listener and by what the stream
 * compares.
 */
#include "player/player_state.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

namespace quenlo::player {
namespace {

using test::waitUntil;

TEST(StateStreams, DeduplicatePerListener) {
    PlayerSinks sinks;
    PlayerStreams streams(sinks);
    std::vector<int> early, late;
    auto a = streams.completed.listen([&](int v) { early.push_back(v); });
    sinks.completed.add(-1);
    sinks.completed.add(-1);
    sinks.completed.add(0);
    ASSERT_TRUE(waitUntil([&] { return early.size() == 2; }));
    auto b = streams.completed.listen([&](int v) { late.push_back(v); });  // no replay
    // The last value `early` saw is 0, so this one is a repeat for it but the first for `late`.
    sinks.completed.add(0);
    sinks.completed.add(-1);
    ASSERT_TRUE(waitUntil([&] { return late.size() == 2; }));
    EXPECT_EQ(early, (std::vector<int>{-1, 0, -1}));
    EXPECT_EQ(late, (std::vector<int>{0, -1}));  // its own first value is always delivered
}

TEST(StateStreams, WhatEachStreamCompares) {
    PlayerSinks sinks;
    PlayerStreams streams(sinks);
    int videoParams = 0, logs = 0, tracks = 0, volumes = 0;
    auto s1 = streams.videoParams.listen([&](const VideoParams&) { ++videoParams; });
    auto s2 = streams.log.listen([&](const PlayerLog&) { ++logs; });
    auto s3 = streams.track.listen([&](const SelectedTracks&) { ++tracks; });
    auto s4 = streams.volume.listen([&](double) { ++volumes; });
    sinks.videoParams.add(VideoParams{});
    sinks.videoParams.add(VideoParams{});
    sinks.log.add(PlayerLog{"cplayer", "error", "same"});
    sinks.log.add(PlayerLog{"cplayer", "error", "same"});
    // The two selections differ only in the audio title. With the same id they count as equal, so
    // just one is delivered.
    SelectedTracks one, other;
    one.audio = AudioTrack::withId("1");
    one.audio.title = "a";
    other.audio = AudioTrack::withId("1");
    other.audio.title = "b";
    sinks.track.add(one);
    sinks.track.add(other);
    // NaN never equals itself, so the second one is no repeat and both arrive.
    sinks.volume.add(std::nan(""));
    sinks.volume.add(std::nan(""));
    // The volumes were added last; once both are in, the counts of the other streams can be
    // checked.
    ASSERT_TRUE(waitUntil([&] { return volumes == 2; }));
    EXPECT_EQ(videoParams, 2);
    EXPECT_EQ(logs, 2);
    EXPECT_EQ(tracks, 1);
}

TEST(StateStreams, CloseEndsListenersAndDropsLaterValues) {
    PlayerSinks sinks;
    PlayerStreams streams(sinks);
    int values = 0;
    bool done = false;
    auto s = streams.position.listen([&](Duration) { ++values; }, [&] { done = true; });
    test::run(sinks.closeAll());
    EXPECT_TRUE(done);
    sinks.position.add(Duration(5));
    EXPECT_TRUE(sinks.position.isClosed());
    bool lateDone = false;
    // Listening to a closed stream is allowed: it ends through the event loop, without a value.
    auto late = streams.position.listen([&](Duration) { ++values; }, [&] { lateDone = true; });
    ASSERT_TRUE(waitUntil([&] { return lateDone; }));
    EXPECT_EQ(values, 0);
}

TEST(StateStreams, ACancelledListenerReceivesNothingMore) {
    PlayerSinks sinks;
    PlayerStreams streams(sinks);
    int first = 0, second = 0;
    auto a = streams.playing.listen([&](bool) { ++first; });
    auto b = streams.playing.listen([&](bool) { ++second; });
    sinks.playing.add(true);
    a.cancel();  // before the queued delivery runs
    sinks.playing.add(false);
    // `second` having both values shows that the queue has run, which gives the zero of `first`
    // its meaning.
    ASSERT_TRUE(waitUntil([&] { return second == 2; }));
    EXPECT_EQ(first, 0);
}

}  // namespace
}  // namespace quenlo::player
