#include "pages/player/video_player_session.h"

#include "pages/player/playback_start.h"

#include "fake_http_server.h"
#include "player_test_support.h"
#include "real_engine_suite.h"

#include "app/event_channel.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "base/app_log.h"
#include "base/json.h"
#include "platform/clock.h"
#include "platform/platform_kind.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "toolkit/frame_scheduler.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>

namespace quenlo::pages::player {
namespace {

using app::AppEvent;
using app::AppEventName;
using base::Value;
using base::ValueList;
using base::ValueMap;
using quenlo::player::Duration;
using quenlo::player::PlayerFacade;
using namespace std::chrono_literals;
namespace ptest = quenlo::player::test;

// An item as an opener hands it over; the page gives it back unchanged in its reports.
struct Episode {
    QString name;
};

// The events the page posted to its opener, in a readable form: "name" or "name:<position ms>".
class Opener {
public:
    Opener()
        : m_subscription(channel.subscribe([this](const AppEvent& e) {
              QString line = e.name();
              if (e.name().endsWith(QLatin1String("_play_pos"))) {
                  line += QLatin1Char(':') + QString::number(e.item<std::int64_t>(4));
                  lastItem = std::any_cast<Episode>(e.rawItem(1)).name;
              }
              posted << line;
          })) {}

    app::EventChannel channel{app::EventChannel::Delivery::Synchronous};
    QStringList posted;
    QString lastItem;

private:
    app::EventSubscription m_subscription;
};

AppEvent startEvent(AppEventName name, ValueMap urls, ValueMap extra = {}, std::int64_t opening = 0,
                    std::int64_t ending = 0, std::int64_t resume = 0) {
    return AppEvent(name, std::move(urls), ValueMap{}, std::move(extra), std::any(Episode{"ep1"}),
                    opening, ending, resume, std::any(QStringLiteral("video")));
}

// A page over a player without an engine: the test feeds the player's streams itself.
class SessionLogicTest : public ::testing::TestWithParam<PlayerPageKind> {
protected:
    SessionLogicTest()
        : stub(std::make_shared<quenlo::player::WebPlayerStub>(
              quenlo::player::videoPlayerConfig(ptest::Texts()))),
          holder(kind()) {}

    PlayerPageKind kind() const { return GetParam(); }
    QString prefix() const {
        return kind() == PlayerPageKind::Pan ? QStringLiteral("pan") : QStringLiteral("vod");
    }
    QStringList named(QStringList suffixes) const {
        for (QString& s : suffixes) s = prefix() + QLatin1Char('_') + s;
        return suffixes;
    }

    void open(bool fullScreenCopy = false) {
        VideoPlayerInputs inputs;
        inputs.holder = &holder;
        inputs.player = std::make_shared<PlayerFacade>(stub);
        inputs.openerChannel = [this] { return &opener.channel; };
        inputs.fullScreenCopy = fullScreenCopy;
        inputs.frames = &frames;
        inputs.orientations = &orientations;
        inputs.settings = settings;
        session = std::make_unique<VideoPlayerSession>(inputs);
        session->start();
        holder.currentItem.setValue(Episode{"ep1"});
    }
    // Feeds one value into a player stream and lets it arrive.
    template <class T>
    void feed(quenlo::player::StateSink<T>& sink, T value) {
        sink.add(std::move(value));
        QCoreApplication::processEvents();
    }
    void position(std::int64_t ms) { feed(stub->sinks().position, Duration(ms * 1000)); }
    void duration(std::int64_t ms) { feed(stub->sinks().duration, Duration(ms * 1000)); }
    void ended(int code) { feed(stub->sinks().completed, code); }

    void videoSize(std::int64_t w, std::int64_t h) {
        feed(stub->sinks().width, std::optional<std::int64_t>(w));
        feed(stub->sinks().height, std::optional<std::int64_t>(h));
    }

    app::SettingsStore* settings = nullptr;
    platform::ManualClock clock;
    toolkit::FrameScheduler frames{clock, /*automatic=*/false};
    platform::ScreenOrientations orientations;
    std::shared_ptr<quenlo::player::WebPlayerStub> stub;
    PlayerPageHolder holder;
    Opener opener;
    std::unique_ptr<VideoPlayerSession> session;
};

TEST_P(SessionLogicTest, EndCodesCompleteRetryOrAreIgnored) {
    struct Case {
        const char* label;
        std::int64_t durationMs;
        std::int64_t endingMs;
        std::int64_t positionMs;
        int code;
        QStringList posted;  // suffixes after the prefix
    };
    const Case cases[] = {
        {"end 8 s before the end is cut off",
         100000,
         0,
         91999,
         0,
         {"play_pos:91999", "play_retry"}},
        {"end at the limit is an end", 100000, 0, 92000, 0, {"play_pos:0", "play_completed"}},
        {"the ending counts into the limit",
         100000,
         10000,
         82000,
         0,
         {"play_pos:0", "play_completed"}},
        {"without a duration every end completes", 0, 0, 5, 0, {"play_pos:0", "play_completed"}},
        {"an error asks for a retry", 100000, 0, 50000, 4, {"play_retry"}},
        // A stop, a replaced file or a quit is no end of the item.
        {"stopped", 100000, 0, 50000, 2, {}},
        {"replaced", 100000, 0, 50000, 3, {}},
        {"redirected", 100000, 0, 50000, 5, {}},
        {"the reset value", 100000, 0, 50000, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        open();
        holder.endingMs.setValue(c.endingMs);
        holder.endThresholdMs = -1;
        duration(c.durationMs);
        position(c.positionMs);
        session->loading.setValue(true);
        opener.posted.clear();
        ended(c.code);
        EXPECT_EQ(opener.posted, named(c.posted));
        EXPECT_EQ(session->loading.value(), c.code < 0);
        session.reset();
    }
}

TEST_P(SessionLogicTest, PositionsAreReportedPastTenSecondsAndTheEndingIsSkipped) {
    open();
    duration(100000);
    holder.endThresholdMs = 0;  // no ending to skip
    position(10000);            // exactly 10000 ms on: no report
    EXPECT_TRUE(opener.posted.isEmpty());
    position(10001);
    position(20001);
    EXPECT_EQ(opener.posted, named({"play_pos:10001"}));
    position(20002);
    EXPECT_EQ(opener.posted, named({"play_pos:10001", "play_pos:20002"}));
    EXPECT_EQ(opener.lastItem, "ep1");

    // With an ending of 5 s, the last 5 s are skipped once, and nothing is reported after.
    opener.posted.clear();
    holder.endThresholdMs = 5000;
    position(95000);
    EXPECT_EQ(opener.posted, named({"play_pos:95000"}));
    position(95001);
    EXPECT_EQ(opener.posted, named({"play_pos:95000", "play_pos:0", "play_completed"}));
    EXPECT_EQ(holder.endThresholdMs, -1);
    position(99000);
    EXPECT_EQ(opener.posted.size(), 3);
}

TEST_P(SessionLogicTest, DraggingHoldsPositionsBackAndTheFullScreenCopyOnlyShowsThem) {
    open();
    duration(100000);
    holder.endThresholdMs = 5000;
    session->setDragging(true);
    position(99000);
    EXPECT_EQ(session->positionMs.value(), 0);
    EXPECT_EQ(holder.endThresholdMs, 5000);
    session->setDragging(false);
    session.reset();

    open(/*fullScreenCopy=*/true);
    duration(100000);
    position(99000);
    EXPECT_EQ(session->positionMs.value(), 99000);
    EXPECT_TRUE(opener.posted.isEmpty());
    ended(0);
    EXPECT_TRUE(opener.posted.isEmpty());
}

TEST_P(SessionLogicTest, OpenerEventsFillTheHolderAndTheMessageLine) {
    open();
    const PlayerPageEvents& names = holder.events();
    opener.channel.post(AppEvent(names.hadNext, true));
    opener.channel.post(AppEvent(names.hadPrev, true));
    opener.channel.post(AppEvent(names.startEnd, 3000, 4000));
    EXPECT_TRUE(holder.hasNext.value());
    EXPECT_TRUE(holder.hasPrevious.value());
    EXPECT_EQ(holder.openingMs.value(), 3000);
    EXPECT_EQ(holder.endingMs.value(), 4000);

    opener.channel.post(startEvent(names.startPlay, ValueMap{}));
    EXPECT_EQ(session->message.text.value(), "播放地址获取失败!");

    // Several lines: a selected line that is not among them gives way to the first.
    holder.selectedLine.setValue("gone");
    opener.channel.post(startEvent(names.startPlay, ValueMap{{"A", "http://a"}, {"B", "http://b"}},
                                   ValueMap{}, 1000, 2000, 0));
    EXPECT_EQ(holder.selectedLine.value(), "A");
    EXPECT_EQ(session->message.text.value(), "播放地址获取失败!");  // "" keeps the text
    EXPECT_EQ(holder.openingMs.value(), 1000);
    EXPECT_EQ(std::any_cast<Episode>(holder.currentItem.value()).name, "ep1");
    holder.selectedLine.setValue("B");
    opener.channel.post(
        startEvent(names.startPlay, ValueMap{{"A", "http://a"}, {"B", "http://b"}}));
    EXPECT_EQ(holder.selectedLine.value(), "B");
    EXPECT_EQ(playAddress(holder), "http://b");

    for (int attempt = 1; attempt <= 3; ++attempt) {
        opener.channel.post(AppEvent(names.retryStart, attempt));
        EXPECT_EQ(session->message.text.value(),
                  QStringLiteral("播放出错，正在重试，第%1次!").arg(attempt));
    }
    opener.channel.post(AppEvent(names.retryOver));
    EXPECT_EQ(session->message.text.value(), "播放失败!");

    opener.channel.post(AppEvent(names.stopPlay));
    EXPECT_TRUE(session->isStopped());
    EXPECT_TRUE(session->loading.value());
}

TEST_P(SessionLogicTest, ButtonsPostToTheOpener) {
    open();
    session->playNext();
    session->playPrevious();
    session->replay();
    session->replayOnly();
    EXPECT_EQ(opener.posted,
              named({"play_next", "play_prev", "play_pos:0", "play_replay", "play_replay"}));
}

TEST_P(SessionLogicTest, SpeedAndFitCycleWithTheirToasts) {
    open();
    const double steps[] = {1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.25, 3.5, 3.75, 4.0, 0.25};
    for (double expected : steps) {
        session->cycleSpeed(true);
        EXPECT_DOUBLE_EQ(session->speed.value(), expected);
    }
    EXPECT_EQ(session->toast.text.value(), "x0.25");
    session->cycleSpeed(false, /*reset=*/true);
    EXPECT_DOUBLE_EQ(session->speed.value(), 1.0);

    // The drive page sets its fit itself; the video-site page asks through the opener's channel
    // and its own handler sets it.
    const VideoFit order[] = {VideoFit::Fill, VideoFit::None, VideoFit::Contain};
    const char* names[] = {"填充", "原始", "默认"};
    for (int i = 0; i < 3; ++i) {
        session->cycleFit(true);
        EXPECT_EQ(holder.fit.value(), order[i]);
        EXPECT_EQ(session->toast.text.value(), names[i]);
    }
}

TEST_P(SessionLogicTest, OrientationFollowsTheChoiceAndTheVideoShapeOnPhonesOnly) {
    using platform::DeviceOrientation;
    using Prefs = std::vector<DeviceOrientation>;
    const Prefs land{DeviceOrientation::LandscapeLeft, DeviceOrientation::LandscapeRight};
    const Prefs port{DeviceOrientation::PortraitUp, DeviceOrientation::PortraitDown};
    {
        platform::ScopedPlatformKind phone(platform::PlatformKind::Android);
        // The embedded video-site page never turns the screen; its full-screen copy does.
        open(/*fullScreenCopy=*/kind() == PlayerPageKind::Vod);
        session->orientation.setValue(app::OrientationType::Auto);
        struct Case {
            std::int64_t w, h;
            Prefs expected;
        };
        const Case cases[] = {{106, 100, land}, {100, 100, land}, {94, 100, port}, {0, 100, port}};
        for (const Case& c : cases) {
            videoSize(c.w, c.h);
            EXPECT_EQ(orientations.preferred(), c.expected) << c.w << "x" << c.h;
        }
        EXPECT_EQ(session->videoSize.value(), QSizeF(94, 100));

        session->cycleOrientation();  // auto -> rotate
        EXPECT_EQ(orientations.preferred().size(), 4u);
        EXPECT_EQ(session->toast.text.value(), "跟随系统");
        session->cycleOrientation();
        EXPECT_EQ(orientations.preferred(), land);
        session->cycleOrientation();
        EXPECT_EQ(orientations.preferred(), port);
        session->cycleOrientation();
        EXPECT_EQ(session->orientation.value(), app::OrientationType::Auto);
        session.reset();
    }
    // A desktop keeps the size but never turns the screen.
    open();
    session->orientation.setValue(app::OrientationType::Auto);
    const int before = orientations.requestCount();
    videoSize(1920, 1080);
    EXPECT_EQ(session->videoSize.value(), QSizeF(1920, 1080));
    EXPECT_EQ(orientations.requestCount(), before);
}

TEST_P(SessionLogicTest, TheStoredOrientationIsReadAndAnUnknownOneGivesTheDefault) {
    app::RecordsDatabase database;  // never opened: the setting stays in memory
    app::SettingsStore store(database);
    settings = &store;
    const std::pair<int, app::OrientationType> cases[] = {
        {2, app::OrientationType::Land},
        {0, app::OrientationType::Auto},
        {7, app::OrientationType::Rotate},  // outside the four choices: the setting's default
        {-1, app::OrientationType::Rotate},
    };
    for (const auto& [stored, expected] : cases) {
        store.setOrientationSetting(stored);
        open();
        EXPECT_EQ(session->orientation.value(), expected) << stored;
        session.reset();
    }
    settings = nullptr;
}

TEST_P(SessionLogicTest, SkipControlsPostTheLengthsAndArmTheChecks) {
    open();
    session->positionMs.setValue(42000);
    const QString startEnd = prefix() + "_play_start_end";
    std::vector<std::pair<std::int64_t, std::int64_t>> lengths;
    auto listening = opener.channel.subscribe([&](const AppEvent& e) {
        if (e.name() == startEnd)
            lengths.emplace_back(e.item<std::int64_t>(1), e.item<std::int64_t>(2));
    });

    session->stepSkip(SkipPart::Opening, -1);  // at 0 it stays 0 and still reports
    EXPECT_EQ(lengths.back(), std::make_pair(std::int64_t(0), std::int64_t(0)));
    EXPECT_EQ(opener.posted.last(), prefix() + "_play_pos:42000");
    EXPECT_EQ(holder.seekTargetMs, 0);

    holder.endingMs.setValue(905000);  // above the range: a plus brings it down
    session->stepSkip(SkipPart::Ending, +1);
    EXPECT_EQ(lengths.back(), std::make_pair(std::int64_t(0), std::int64_t(900000)));
    EXPECT_EQ(holder.endThresholdMs, 900000);

    // A drag posts the lengths at each change and reports once, at its end.
    opener.posted.clear();
    lengths.clear();
    session->dragSkip(SkipPart::Opening, 1500.7);
    session->dragSkip(SkipPart::Opening, 2500.2);
    EXPECT_TRUE(opener.posted.filter("_play_pos").isEmpty());
    EXPECT_EQ(holder.seekTargetMs, 0);
    session->releaseSkip(SkipPart::Opening, 2500.2);
    EXPECT_EQ(lengths.size(), 2u);
    EXPECT_EQ(lengths.back().first, 2500);
    EXPECT_EQ(opener.posted.filter("_play_pos"), QStringList{prefix() + "_play_pos:42000"});
    EXPECT_EQ(holder.seekTargetMs, 2500);
}

TEST_P(SessionLogicTest, ALineSwitchResumesWhereThePlayerIs) {
    open();
    holder.urls.setValue(ValueMap{{"A", "http://a"}, {"B", "http://b"}});
    holder.resumeMs.setValue(7000);
    session->switchLine(1);  // at position 0 the earlier resume point stays
    EXPECT_EQ(holder.selectedLine.value(), "B");
    EXPECT_EQ(holder.resumeMs.value(), 7000);
    session->positionMs.setValue(30000);
    session->switchLine(0);
    EXPECT_EQ(holder.selectedLine.value(), "A");
    EXPECT_EQ(holder.resumeMs.value(), 30000);
}

TEST(TimedTextLine, ShowsFadesAndHidesOnTheClock) {
    platform::ManualClock clock;
    toolkit::FrameScheduler frames(clock, false);
    TimedTextLine line(frames);
    const auto step = [&](qint64 ms) {
        clock.advance(ms);
        frames.advanceFrame();
    };
    line.show("first", 1000);
    step(300);
    EXPECT_DOUBLE_EQ(line.opacity.value(), 0.5);
    step(300);
    EXPECT_DOUBLE_EQ(line.opacity.value(), 1.0);
    // A second text 100 ms later replaces the first at once and hides 1000 ms after it.
    line.show("second", 1000);
    EXPECT_EQ(line.text.value(), "second");
    step(999);
    EXPECT_DOUBLE_EQ(line.opacity.value(), 1.0);
    step(1);
    step(600);
    EXPECT_DOUBLE_EQ(line.opacity.value(), 0.0);
    EXPECT_EQ(line.text.value(), "");
    EXPECT_FALSE(frames.hasClients());

    // No time: it stays until the next call.
    line.show("stays", 0);
    step(600);
    step(60000);
    EXPECT_EQ(line.text.value(), "stays");
    EXPECT_DOUBLE_EQ(line.opacity.value(), 1.0);
}

TEST(FormatPlayTime, LongAndShortForms) {
    EXPECT_EQ(formatPlayTime(905000LL * 1000, true), "15:05");
    EXPECT_EQ(formatPlayTime((3600 + 120 + 3) * 1000000LL), "01:02:03");
    EXPECT_EQ(formatPlayTime((3600 + 120 + 3) * 1000000LL, true), "02:03");
    EXPECT_EQ(formatPlayTime(0), "00:00:00");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionLogicTest,
                         ::testing::Values(PlayerPageKind::Pan, PlayerPageKind::Vod),
                         [](const auto& info) {
                             return info.param == PlayerPageKind::Pan ? "Pan" : "Vod";
                         });

TEST(ExternalFileList, EveryFormBecomesEntriesOfTexts) {
    struct Case {
        const char* label;
        Value given;
        const char* json;
    };
    const Case cases[] = {
        {"absent", Value(), "[]"},
        {"one text", Value("http://h/a.srt"), R"([{"url":"http://h/a.srt"}])"},
        {"a list of texts and maps",
         Value(ValueList{"a.srt", ValueMap{{"url", "b.srt"}, {"n", 2}}}),
         R"([{"url":"a.srt"},{"url":"b.srt","n":"2"}])"},
        {"other elements are skipped", Value(ValueList{5, "c.srt", ValueList{"d"}}),
         R"([{"url":"c.srt"}])"},
        {"neither text nor list", Value(7), "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(base::toJsonText(Value(externalFileList(c.given))), c.json);
    }
}

// A page over the real engine (null outputs) on clips made by ffmpeg.
class SessionPlaybackTest : public test::RealEngineSuite {
protected:
    void SetUp() override {
        RealEngineSuite::SetUp();
        facade = nullOutputVideoPlayer();
        VideoPlayerInputs inputs;
        inputs.holder = &holder;
        inputs.player = facade;
        inputs.openerChannel = [this] { return &opener.channel; };
        session = std::make_unique<VideoPlayerSession>(inputs);
        session->start();
    }
    void TearDown() override {
        session.reset();
        ptest::run(facade->dispose());
    }

    std::size_t externalSubtitles() const {
        std::size_t n = 0;
        for (const auto& t : session->tracks.value().subtitle) n += t.external.value_or(false);
        return n;
    }

    PlayerPageHolder holder{PlayerPageKind::Vod};
    Opener opener;
    std::shared_ptr<PlayerFacade> facade;
    std::unique_ptr<VideoPlayerSession> session;
};

TEST_F(SessionPlaybackTest, SubtitleAddressesLoadAsOneTrackEachAndTheResumePointIsSought) {
    // Addresses with ":" (every URL) and "," in them must stay whole.
    runtime::test::FakeHttpServer subtitles([](const runtime::test::SeenHttpRequest& r) {
        const QByteArray text = r.target.contains(QLatin1String("b,1")) ? "second" : "first";
        return runtime::test::FakeAnswer(200, "1\n00:00:00,000 --> 00:00:09,000\n" + text + "\n\n",
                                         {{"Content-Type", "text/plain"}});
    });
    const ValueMap extra{
        {"subt", ValueList{subtitles.url("/a.srt"), ValueMap{{"url", subtitles.url("/b,1.srt")}}}}};
    opener.channel.post(startEvent(AppEventName::VodStartPlay,
                                   ValueMap{{"SRC", ptest::testMedia().halves}}, extra, 0, 0,
                                   4000));
    ASSERT_TRUE(ptest::waitUntil([&] { return externalSubtitles() == 2; }))
        << "subtitle tracks: " << externalSubtitles() << " playing " << facade->state().playing
        << " at " << session->positionMs.value() << " ms, subtitle requests "
        << subtitles.seen().size();
    EXPECT_EQ(subtitles.seen().size(), 2u);
    ASSERT_TRUE(ptest::waitUntil([&] { return session->positionMs.value() >= 4000; }))
        << "the resume point was not sought; at " << session->positionMs.value();
    EXPECT_EQ(holder.seekTargetMs, -1);
    EXPECT_FALSE(holder.firstFrame);
}

TEST_F(SessionPlaybackTest, ComingBackResumesOnlyWhatTheBackgroundPaused) {
    opener.channel.post(
        startEvent(AppEventName::VodStartPlay, ValueMap{{"SRC", ptest::testMedia().halves}}));
    // Each step waits until the engine really plays (the position moves on) or really stopped.
    const auto playsOnFrom = [&](std::int64_t ms) {
        return ptest::waitUntil([&] { return session->positionMs.value() > ms + 200; });
    };
    const auto settlesPaused = [&] {
        if (!ptest::waitUntil([&] { return !session->playing.value(); })) return false;
        const std::int64_t at = session->positionMs.value();
        ptest::waitUntil([] { return false; }, 300ms);
        return !session->playing.value() && session->positionMs.value() - at < 100;
    };
    ASSERT_TRUE(playsOnFrom(0));
    session->applicationPaused();
    ASSERT_TRUE(settlesPaused());
    session->applicationResumed();
    ASSERT_TRUE(playsOnFrom(session->positionMs.value()));

    // The user pauses; a later return to the app leaves the player paused.
    ptest::run(facade->pause());
    ASSERT_TRUE(settlesPaused());
    session->applicationResumed();
    EXPECT_FALSE(ptest::waitUntil([&] { return session->playing.value(); }, 500ms));
}

}  // namespace
}  // namespace quenlo::pages::player
