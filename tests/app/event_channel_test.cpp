/*
 * Checks how posted events reach subscribers, through channels built on the spot and lambdas that
 * note what they receive. A channel with default delivery holds events until the Qt event loop
 * runs, so those tests post, then drain, then compare; the synchronous channel needs no draining.
 * A log capture counts the errors that posting leaves behind. The last test needs no channel and
 * checks event names and typed argument access.
 */
#include "app/event_channel.h"

#include "app/value_records.h"
#include "base/app_log.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quenlo::app::test {
namespace {

// Runs what is pending in the event loop of this thread. Without this call after a post, a channel
// with default delivery has handed nothing over yet.
void drainEvents() {
    QCoreApplication::processEvents();
}

TEST(EventChannel, DeliversLaterInPostingOrderToTheListenersPresentAtPosting) {
    EventChannel channel;
    QStringList first, second, late;
    auto a = channel.subscribe([&](const AppEvent& e) { first << e.name(); });
    auto b = channel.subscribe([&](const AppEvent& e) { second << e.name(); });
    channel.post(AppEvent(AppEventName::VodPlayNext));
    channel.post(AppEvent(AppEventName::VodPlayPrev));
    EXPECT_TRUE(first.isEmpty());  // not while the poster runs
    auto c = channel.subscribe([&](const AppEvent& e) { late << e.name(); });
    // Both events are already queued here, yet the cancelled listener gets neither: a subscription
    // must still be active at delivery, not just at posting.
    b.cancel();
    drainEvents();
    EXPECT_EQ(first, (QStringList{"vod_play_next", "vod_play_prev"}));
    EXPECT_TRUE(second.isEmpty());
    EXPECT_TRUE(late.isEmpty());

    {
        // The subscription ends with this block, before the next post. If it lived on, "late"
        // would hold the replay event twice.
        EventSubscription scoped = channel.subscribe([&](const AppEvent& e) { late << e.name(); });
    }
    channel.post(AppEvent(AppEventName::VodPlayReplay));
    drainEvents();
    EXPECT_EQ(late, QStringList{"vod_play_replay"});
}

TEST(EventChannel, AListenerThatFailsMissesOnlyThatEvent) {
    EventChannel channel(EventChannel::Delivery::Synchronous);
    QList<std::int64_t> positions;
    int others = 0;
    auto reader = channel.subscribe([&](const AppEvent& e) {
        if (!e.is(AppEventName::VodPlayPos)) return;
        // The value is dropped; the call is here to throw when argument 1 is not an episode,
        // before a position is noted.
        e.item<VodEpisode>(1);
        positions << e.item<std::int64_t>(4);
    });
    auto counter = channel.subscribe([&](const AppEvent&) { ++others; });
    base::LogCapture log(base::LogLevel::Error);
    const VodEpisode episode{"line", 2, "E2", "u"};
    channel.post(AppEvent(AppEventName::VodPlayPos, episode, 0, 0, 1200));
    channel.post(AppEvent(AppEventName::VodPlayPos, "not an episode", 0, 0, 1300));
    // Argument 4 is absent, so reading the position throws. With the text in place of an episode
    // above, that makes two failures: two logged errors, while the counter still sees all four
    // events.
    channel.post(AppEvent(AppEventName::VodPlayPos, episode, 0, 0));
    channel.post(AppEvent(AppEventName::VodPlayPos, episode, 0, 0, 1500));
    EXPECT_EQ(positions, (QList<std::int64_t>{1200, 1500}));
    EXPECT_EQ(others, 4);
    EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 2);
}

TEST(EventChannel, PostingAfterCloseIsLoggedAndDropped) {
    EventChannel channel;
    int received = 0;
    auto s = channel.subscribe([&](const AppEvent&) { ++received; });
    channel.post(AppEvent(AppEventName::PanStopPlay));  // posted while open: still delivered
    channel.close();
    base::LogCapture log(base::LogLevel::Error);
    EXPECT_NO_THROW(channel.post(AppEvent(AppEventName::PanPlayNext)));
    // A null channel is accepted and logs nothing, so the single error expected below comes from
    // the post on the closed channel.
    postAppEvent(nullptr, AppEvent(AppEventName::PanPlayNext));
    drainEvents();
    EXPECT_EQ(received, 1);
    ASSERT_EQ(log.messages(base::LogLevel::Error).size(), 1);
    EXPECT_TRUE(log.messages(base::LogLevel::Error)[0].contains("pan_play_next"));
}

TEST(EventChannel, VocabularyNamesAndArguments) {
    // The loop takes BookAudioPostion as the last value; an event name added after it would go
    // unchecked.
    for (int i = 0; i <= int(AppEventName::BookAudioPostion); ++i) {
        const QString name = appEventName(AppEventName(i));
        EXPECT_EQ(appEventFromName(name), AppEventName(i)) << name.toStdString();
        EXPECT_TRUE(name.startsWith("vod_") || name.startsWith("book_") || name.startsWith("pan_"));
    }
    EXPECT_EQ(appEventName(AppEventName::BookDetailRealod), "book_detail_realod");
    EXPECT_EQ(appEventName(AppEventName::BookAudioPostion), "book_audio_postion");
    EXPECT_FALSE(appEventFromName("vod_unknown").has_value());

    const AppEvent e(AppEventName::BookPlistSelect, "group", 3, true, false);
    // The size is one more than the four arguments given. They are read at 1 to 4, so 5 is out of
    // range.
    EXPECT_EQ(e.size(), 5);
    EXPECT_EQ(e.item<QString>(1), "group");
    EXPECT_EQ(e.item<std::int64_t>(2), 3);
    EXPECT_TRUE(e.item<bool>(3));
    // The type must match exactly: the 3 is kept as a 64-bit integer and is refused as int.
    EXPECT_THROW(e.item<int>(2), EventArgumentError);
    EXPECT_THROW(e.item<bool>(5), EventArgumentError);
}

}  // namespace
}  // namespace quenlo::app::test
