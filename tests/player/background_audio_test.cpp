/*
 * Runs BackgroundAudioHandler in a real AudioSession against a real player, with the platform side
 * replaced by a recorder. Player events become playback states that the handler publishes and the
 * session passes on to platformSide; commands go the other way, from the session through the
 * handler to the bound player or to the page's callbacks. initBackgroundAudioHandler() makes that
 * binding and publishIdleAudioState() ends it. The engine reports asynchronously, so the tests
 * wait on published states or on the facade's state. The last tests cover how MediaServices fills
 * its one handler slot and which controls a desktop platform gets.
 */
#include "base/errors.h"
#include "player/background_audio_handler.h"
#include "player/media_services.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/player_facade.h"

#include "player_test_support.h"

#include "platform/audio_session.h"
#include "platform/media_controls_glue.h"
#include "platform/mpris_media_controls.h"
#include "platform/platform_kind.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenlo::player {
namespace {

using namespace test;
using namespace platform;

// The session's platform side as a notification would see it: what it was sent, in order.
class RecordingPlatform : public AudioSessionPlatform {
public:
    QCoro::Task<> configure(const AudioServiceConfig& c, AudioSession&) override {
        config = c;
        co_return;
    }
    QCoro::Task<> updateMediaControls(const AudioPlaybackState& state) override {
        states.push_back(state);
        co_return;
    }
    QCoro::Task<> updateMediaMetadata(const AudioMediaItem& item) override {
        items.push_back(item);
        co_return;
    }
    QCoro::Task<> stopService() override {
        ++stops;
        co_return;
    }

    AudioServiceConfig config;
    std::vector<AudioPlaybackState> states;
    std::vector<AudioMediaItem> items;
    int stops = 0;
};

// Keeps the order of the buttons, so a comparison checks their order too.
std::vector<MediaAction> actionsOf(const AudioPlaybackState& s) {
    std::vector<MediaAction> a;
    for (const auto& c : s.controls) a.push_back(c.action);
    return a;
}

// The handler of a real session, bound to a real player with null outputs.
class BackgroundAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initPlayerNativeOnce();
        testMedia();
    }

    void SetUp() override {
        handler = runFor(startBackgroundAudio(session));
        facade = makePlayer();
        connect();
    }

    void TearDown() override {
        // Unbinds the handler before the players go, so it is not left holding a disposed one.
        // other is null unless the test made a second player.
        publishIdleAudioState(*handler);
        for (auto* f : {facade.get(), other.get()})
            if (f) run(f->dispose());
    }

    std::unique_ptr<PlayerFacade> makePlayer() {
        // Null outputs let playback run without a sound device or a display; both are set before a
        // medium is opened.
        auto f = std::make_unique<PlayerFacade>(audioPlayerConfig(Texts()));
        run(f->setOption("ao", "null"));
        run(f->setOption("vo", "null"));
        return f;
    }

    void connect() {
        QObject::connect(handler, &AudioHandler::playbackStateChanged,
                         [this](const AudioPlaybackState& s) { published.push_back(s); });
    }

    void openChapter(PlayerFacade& f, const QString& location, const QString& title) {
        // The map travels with the medium as an extra, and the handler makes its media item from
        // it: the title and artist reappear there.
        base::ValueMap item{{"id", "book###1"}, {"title", title}, {"artist", "Reader"}};
        run(f.open(initMedia(location, MediaExtras{{"audio_service", item}})));
    }

    bool waitForState(const std::function<bool(const AudioPlaybackState&)>& test) {
        // Looks at the newest state alone, so a state that is quickly followed by another can be
        // missed; wait for states that last.
        return waitUntil([&] { return !published.empty() && test(published.back()); }, 8s);
    }

    // session takes platformSide by reference, so platformSide must be declared first. The session
    // owns the handler; the pointer only refers to it.
    RecordingPlatform platformSide;
    AudioSession session{platformSide};
    BackgroundAudioHandler* handler = nullptr;
    std::unique_ptr<PlayerFacade> facade;
    std::unique_ptr<PlayerFacade> other;
    std::vector<AudioPlaybackState> published;
};

TEST_F(BackgroundAudioTest, StartsTheSessionWithItsConfiguration) {
    EXPECT_EQ(session.handler(), handler);
    EXPECT_EQ(platformSide.config.notificationChannelName, "Audio playback");
    EXPECT_EQ(platformSide.config.notificationIcon, "mipmap/ic_launcher");
    EXPECT_TRUE(platformSide.config.notificationChannelId.endsWith("quenlo.app.channel.audio"));
    EXPECT_EQ(platformSide.config.fastForwardInterval, std::chrono::milliseconds(10000));
    EXPECT_EQ(handler->playbackState().processingState, AudioProcessingState::Idle);
    EXPECT_FALSE(handler->mediaItem());
}

TEST_F(BackgroundAudioTest, StatesAndTheItemFollowTheBoundPlayer) {
    initBackgroundAudioHandler(*handler, *facade);
    openChapter(*facade, testMedia().flac, "Book Chapter 1");
    // The new medium is buffering at position 0 at once; its item waits for the duration.
    ASSERT_TRUE(waitForState(
        [](const auto& s) { return s.processingState == AudioProcessingState::Buffering; }));
    EXPECT_EQ(published.back().position, Duration(0));
    run(facade->play());
    ASSERT_TRUE(waitForState([](const auto& s) {
        return s.processingState == AudioProcessingState::Ready && s.playing;
    }));
    ASSERT_TRUE(handler->mediaItem());
    EXPECT_EQ(handler->mediaItem()->title, "Book Chapter 1");
    EXPECT_EQ(handler->mediaItem()->artist, "Reader");
    EXPECT_GT(*handler->mediaItem()->duration, std::chrono::seconds(2));
    // A reference into published: it must not be used once the event loop runs again, as a new
    // state can move the vector's storage.
    const AudioPlaybackState& s = published.back();
    EXPECT_EQ(actionsOf(s),
              (std::vector<MediaAction>{MediaAction::SkipToPrevious, MediaAction::Pause,
                                        MediaAction::SkipToNext}));
    EXPECT_EQ(s.controls[1].icon, "drawable/audio_service_pause");
    EXPECT_EQ(s.compactControlIndices, std::vector<int>{1});
    EXPECT_EQ(s.systemActions,
              (std::vector<MediaAction>{MediaAction::Seek, MediaAction::SeekBackward,
                                        MediaAction::SeekForward}));
    // The platform side got the same, in order.
    ASSERT_TRUE(waitUntil([&] { return platformSide.states.size() == published.size(); }, 2s));
    EXPECT_EQ(platformSide.items.back().title, "Book Chapter 1");
}

TEST_F(BackgroundAudioTest, AnEndGivesCompletedAndAFailureGivesError) {
    struct Case {
        QString location;
        AudioProcessingState state;
    } cases[] = {{testMedia().shortOgg, AudioProcessingState::Completed},
                 {testMedia().missing, AudioProcessingState::Error}};
    for (const auto& c : cases) {
        initBackgroundAudioHandler(*handler, *facade);
        openChapter(*facade, c.location, "end");
        run(facade->play());
        EXPECT_TRUE(waitForState([&](const auto& s) { return s.processingState == c.state; }))
            << c.location.toStdString();
    }
}

TEST_F(BackgroundAudioTest, SessionActionsDrivePlayerAndPage) {
    int nexts = 0, previouses = 0;
    std::vector<AudioRepeatMode> repeats;
    AudioHandlerBinding binding;
    binding.skipToNext = [&] { ++nexts; };
    binding.skipToPrevious = [&] { ++previouses; };
    binding.setRepeatMode = [&](AudioRepeatMode m) { repeats.push_back(m); };
    initBackgroundAudioHandler(*handler, *facade, binding);
    openChapter(*facade, testMedia().flac, "actions");
    // The seek past the end has a meaning only once the duration is known.
    ASSERT_TRUE(waitUntil([&] { return facade->state().duration > Duration(0); }, 8s));

    // The engine's own reports follow each command; each step waits for them.
    run(session.play());
    ASSERT_TRUE(waitUntil(
        [&] { return facade->state().playing && facade->state().position > Duration(0); }, 5s));
    run(session.pause());
    ASSERT_TRUE(waitUntil([&] { return !facade->state().playing; }, 5s));
    // Recording starts after the first pause, so the true that play() caused is not in the list
    // and a true counted later is an unwanted resume.
    std::vector<bool> playing;
    auto watch = facade->streams().playing.listen([&](bool v) { playing.push_back(v); });
    run(session.pause());                         // already paused: nothing
    run(session.seek(std::chrono::seconds(60)));  // past the end: nothing
    EXPECT_EQ(facade->state().completed, false);
    run(session.seek(std::chrono::seconds(2)));
    // Accepts 1 second for a seek to 2, leaving room for where the engine lands. Being past 1
    // second also makes the return towards the start after stop() visible.
    ASSERT_TRUE(waitUntil([&] { return facade->state().position >= std::chrono::seconds(1); }, 5s));
    // A click on Next ends in the same callback as skipToNext(), which is why nexts is 1 below.
    run(session.click(AudioSession::MediaButton::Next));
    run(session.skipToPrevious());
    run(session.setRepeatMode(AudioRepeatMode::One));
    run(session.stop());
    ASSERT_TRUE(waitUntil([&] { return facade->state().position < std::chrono::seconds(1); }, 5s));
    EXPECT_EQ(std::count(playing.begin(), playing.end(), true), 0)
        << "a pause of a paused player or a stop resumed it";
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(previouses, 1);
    EXPECT_EQ(repeats, std::vector<AudioRepeatMode>{AudioRepeatMode::One});

    // Ends the binding: the next two calls reach neither the player nor the callbacks, so nexts
    // stays at 1.
    publishIdleAudioState(*handler);
    run(session.play());  // unbound: nothing
    run(session.skipToNext());
    EXPECT_FALSE(facade->state().playing);
    EXPECT_EQ(nexts, 1);
}

TEST_F(BackgroundAudioTest, ABindWhileBoundPublishesIdleFirstAndTheServiceStops) {
    initBackgroundAudioHandler(*handler, *facade);
    openChapter(*facade, testMedia().flac, "first");
    ASSERT_TRUE(waitForState(
        [](const auto& s) { return s.processingState != AudioProcessingState::Idle; }));
    other = makePlayer();
    const size_t before = published.size();
    initBackgroundAudioHandler(*handler, *other);
    // No event loop runs in between, so the one new state was published by the bind call itself.
    ASSERT_EQ(published.size(), before + 1);
    const AudioPlaybackState& idle = published.back();
    EXPECT_TRUE(idle.controls.empty());
    // The handler publishes these indices although idle has no controls; they are gone by the time
    // the state reaches platformSide, as checked below.
    EXPECT_EQ(idle.compactControlIndices, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(idle.processingState, AudioProcessingState::Idle);
    EXPECT_EQ(handler->player(), other->platformPlayer());
    // The platform side is never handed compact indices that name no control.
    ASSERT_TRUE(waitUntil([&] { return platformSide.stops == 1; }, 2s))
        << "the service did not stop";
    EXPECT_TRUE(platformSide.states.back().compactControlIndices.empty());
    // Late events of the first player no longer publish.
    run(facade->play());
    openChapter(*other, testMedia().flac, "second");
    ASSERT_TRUE(waitForState(
        [](const auto& s) { return s.processingState == AudioProcessingState::Buffering; }));
    EXPECT_FALSE(published.back().playing);
}

TEST_F(BackgroundAudioTest, WithoutDurationOrBufferingOnlyIosIsReady) {
    initBackgroundAudioHandler(*handler, *facade);
    // The override is in place before the stop, because the kind decides whether a player with
    // neither duration nor buffering counts as ready.
    ScopedPlatformKind ios(PlatformKind::IOS);
    run(facade->stop());
    EXPECT_TRUE(waitForState([](const auto& s) {
        return s.processingState == AudioProcessingState::Ready && s.position == Duration(0);
    }));
}

TEST(MediaServicesTest, TheSessionMakesTheOneHandlerOverThePlatformSideOfTheKind) {
    std::vector<PlatformKind> asked;
    RecordingPlatform* side = nullptr;
    MediaServices media([&](PlatformKind kind) {
        asked.push_back(kind);
        auto made = std::make_unique<RecordingPlatform>();
        // Taken before ownership passes to media, so the test can still read what was configured.
        side = made.get();
        return made;
    });
    EXPECT_EQ(media.handler(), nullptr);
    run(media.initMediaServices(PlatformKind::Linux));
    ASSERT_NE(media.handler(), nullptr);
    EXPECT_EQ(asked, std::vector<PlatformKind>{PlatformKind::Linux});
    EXPECT_EQ(side->config.notificationChannelName, "Audio playback");
    EXPECT_TRUE(side->config.notificationChannelId.endsWith(".quenlo.app.channel.audio"));
    EXPECT_FALSE(media.handler()->isBound());

    BackgroundAudioHandler* first = media.handler();
    try {
        // The refusal comes before the factory is asked again: asked still holds one kind, and the
        // first handler stays in place.
        run(media.initMediaServices(PlatformKind::Linux));
        ADD_FAILURE() << "a second start filled the slot again";
    } catch (const base::StateError& e) {
        EXPECT_STREQ(e.what(), "the media handler is set already");
    }
    EXPECT_EQ(media.handler(), first);
    EXPECT_EQ(asked.size(), 1u);
}

TEST(MediaServicesTest, WindowsGetsTheTransportControlsGlueAndTheOthersMpris) {
    // dynamic_cast gives null for another type, so a non-null result proves which class was made.
    // The temporary object lives until the end of the expression, and nothing on it is started.
    EXPECT_NE(dynamic_cast<MediaControlsGlue*>(systemMediaControls(PlatformKind::Windows).get()),
              nullptr);
    for (PlatformKind kind : {PlatformKind::Linux, PlatformKind::MacOS})
        EXPECT_NE(dynamic_cast<MprisMediaControls*>(systemMediaControls(kind).get()), nullptr);
}

}  // namespace
}  // namespace quenlo::player
