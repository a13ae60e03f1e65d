#include "pages/player/video_player_session.h"

#include "pages/player/playback_start.h"

#include "fake_http_server.h"
#include "player_test_support.h"

#include "app/event_channel.h"
#include "base/app_log.h"
#include "base/json.h"
#include "player/native_libraries.h"
#include "player/player.h"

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
    EXPECT_EQ(session->message.value(), (PlayerMessage{"播放地址获取失败!", -1}));

    // Several lines: a selected line that is not among them gives way to the first.
    holder.selectedLine.setValue("gone");
    opener.channel.post(startEvent(names.startPlay, ValueMap{{"A", "http://a"}, {"B", "http://b"}},
                                   ValueMap{}, 1000, 2000, 0));
    EXPECT_EQ(holder.selectedLine.value(), "A");
    EXPECT_EQ(session->message.value(), (PlayerMessage{"", 400}));
    EXPECT_EQ(holder.openingMs.value(), 1000);
    EXPECT_EQ(std::any_cast<Episode>(holder.currentItem.value()).name, "ep1");
    holder.selectedLine.setValue("B");
    opener.channel.post(
        startEvent(names.startPlay, ValueMap{{"A", "http://a"}, {"B", "http://b"}}));
    EXPECT_EQ(holder.selectedLine.value(), "B");
    EXPECT_EQ(playAddress(holder), "http://b");

    for (int attempt = 1; attempt <= 3; ++attempt) {
        opener.channel.post(AppEvent(names.retryStart, attempt));
        EXPECT_EQ(
            session->message.value(),
            (PlayerMessage{QStringLiteral("播放出错，正在重试，第%1次!").arg(attempt), 1000}));
    }
    opener.channel.post(AppEvent(names.retryOver));
    EXPECT_EQ(session->message.value(), (PlayerMessage{"播放失败!", -1}));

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
class SessionPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        quenlo::player::initPlayerNativeOnce();
        ptest::testMedia();
    }
    void SetUp() override {
        base::setMinimumLogLevel(base::LogLevel::Error);
        facade = std::make_shared<PlayerFacade>(quenlo::player::videoPlayerConfig(ptest::Texts()));
        ptest::run(facade->setOption("ao", "null"));
        ptest::run(facade->setOption("vo", "null"));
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
