/*
 * Feeds hand-built engine reports to the event handler of a started player and checks the
 * resulting state and streams, one rule at a time. It then checks the list of properties an engine
 * is started with on different platforms, the rule that tells a missing sound device from wanted
 * silence, and the search for libmpv. State can be read as soon as a fed report has been handled,
 * while stream listeners may get their values later and are waited for. The library tests depend
 * on process-wide state, so what ran before them in the same process matters.
 */
#include "platform/platform_kind.h"
#include "player/native_libraries.h"
#include "player/player.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenlo::player {
namespace {

using namespace test;

// Builds a property report without an entry id, so the handler can only attribute it to the file
// whose start it saw last.
PlayerEvent property(const char* name, mpv_format format, base::Value value) {
    PlayerEvent e;
    e.id = MPV_EVENT_PROPERTY_CHANGE;
    e.name = QString::fromLatin1(name);
    e.format = format;
    e.value = std::move(value);
    return e;
}

PlayerEvent logLine(const char* prefix, const char* level, const char* text) {
    PlayerEvent e;
    e.id = MPV_EVENT_LOG_MESSAGE;
    e.prefix = prefix;
    e.level = level;
    e.text = text;
    return e;
}

// Engine reports fed straight to the handler of a started, idle player (its engine sends nothing
// more once idle), so each rule is checked on its own.
class EventHandlingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initPlayerNativeOnce(); }
    void SetUp() override {
        m_player = Player::create(audioPlayerConfig(Texts()));
        // Reports are fed only after the start has succeeded, so that the engine's own start-up
        // does not mix with them.
        ASSERT_TRUE(waitUntil([&] { return m_player->ready().succeeded(); }));
    }
    void TearDown() override { run(m_player->dispose()); }
    // Runs the handler to its end. An exception thrown inside it comes out of this call, which the
    // test of wrongly typed video parameters relies on.
    void feed(PlayerEvent e) { run(m_player->handlePlayerEvent(std::move(e))); }

    std::shared_ptr<Player> m_player;
};

TEST_F(EventHandlingTest, LogLinesReachLogAndSomeReachError) {
    std::vector<PlayerLog> logs;
    QStringList errors;
    auto a = m_player->streams().log.listen([&](const PlayerLog& l) { logs.push_back(l); });
    auto b = m_player->sinks().error.listen([&](const QString& e) { errors << e; });
    // The blanks and the line break around prefix, level and text are there to be trimmed: the
    // line must still be recognised as an error of ffmpeg.
    feed(logLine(" ffmpeg ", "error ", " tcp: Connection refused\n"));
    feed(logLine("ffmpeg", "error", "http: 404"));
    feed(logLine("stream", "error", "broken"));
    feed(logLine("stream", "warn", "slow"));
    feed(logLine("stream", "warn", "slow"));
    ASSERT_TRUE(waitUntil([&] { return logs.size() == 5; }));
    EXPECT_EQ(logs[0].prefix, "ffmpeg");
    EXPECT_EQ(logs[0].text, "tcp: Connection refused");
    // Of the five lines two become errors: the ffmpeg line that starts with "tcp:" and the error
    // of another prefix. The ffmpeg "http:" line and the warnings stay in the log only, where the
    // repeated warning counts twice.
    EXPECT_EQ(errors, (QStringList{"tcp: Connection refused", "broken"}));
}

TEST_F(EventHandlingTest, BufferingFollowsIdleReportsAfterAToggle) {
    struct Step {
        PlayerEvent event;
        bool buffering;
    };
    auto flag = [](const char* name, bool v) { return property(name, MPV_FORMAT_FLAG, v); };
    // Stop clears the idle flag: the first idle report after it does not turn buffering on.
    run(m_player->stop());
    // The steps share one player, so each expectation builds on the step before. The last one
    // expects true only because paused-for-cache had turned buffering on.
    const Step steps[] = {
        {flag("core-idle", true), false},
        {flag("core-idle", true), true},
        {flag("core-idle", false), false},
        {flag("seeking", true), true},
        {flag("seeking", false), false},
        {flag("paused-for-cache", true), true},
        {property("core-idle", MPV_FORMAT_NONE, {}), true},  // no value: nothing changes
    };
    for (const auto& s : steps) {
        feed(s.event);
        EXPECT_EQ(m_player->state().buffering, s.buffering) << s.event.name.toStdString();
    }
}

TEST_F(EventHandlingTest, TimesSubtitlesAndEndsChangeTheState) {
    // Seconds become whole microseconds by cutting off, not rounding: 12.3456789 s is 12345678.9
    // us and is kept as 12345678.
    feed(property("time-pos", MPV_FORMAT_DOUBLE, 12.3456789));
    EXPECT_EQ(m_player->state().position, Duration(12345678));
    // The secondary text is fed first and still lands in second place: the property's name decides
    // the position, not the order of arrival.
    feed(property("secondary-sub-text", MPV_FORMAT_NODE, "B"));
    feed(property("sub-text", MPV_FORMAT_NODE, "A"));
    EXPECT_EQ(m_player->state().subtitle, (QStringList{"A", "B"}));
    feed(property("secondary-sub-text", MPV_FORMAT_NODE, ""));
    feed(property("sub-text", MPV_FORMAT_NODE, base::Value(3)));  // not a text: ignored
    // The empty secondary text replaced "B", while the number sent as the main text left "A"
    // standing.
    EXPECT_EQ(m_player->state().subtitle, (QStringList{"A", ""}));

    // Before a play, start and end of file leave playing and completed alone.
    PlayerEvent end;
    end.id = MPV_EVENT_END_FILE;
    end.reason = MPV_END_FILE_REASON_ERROR;
    feed(end);
    EXPECT_FALSE(m_player->state().completed);
    EXPECT_FALSE(m_player->state().buffering);

    QStringList errors;
    auto sub = m_player->sinks().error.listen([&](const QString& e) { errors << e; });
    PlayerEvent failed;
    failed.id = MPV_EVENT_START_FILE;
    // A negative code on a start report is published as a readable error, yet buffering turns on
    // as for a start that went well.
    failed.error = -13;
    feed(failed);
    EXPECT_TRUE(m_player->state().buffering);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_FALSE(errors.front().isEmpty());
}

TEST_F(EventHandlingTest, VideoParamsOfTheWrongTypeChangeNothing) {
    // A rotation of 90 degrees swaps the sides: 1920 by 1080 is published as width 1080 and height
    // 1920.
    feed(property("video-out-params", MPV_FORMAT_NODE,
                  base::ValueMap{{"dw", 1920}, {"dh", 1080}, {"rotate", 90}}));
    EXPECT_EQ(m_player->state().width, 1080);
    EXPECT_EQ(m_player->state().height, 1920);
    // The wrong type is found before anything is stored: the handler throws and the width from the
    // previous report remains.
    EXPECT_THROW(
        feed(property("video-out-params", MPV_FORMAT_NODE, base::ValueMap{{"dw", "wide"}})),
        std::runtime_error);
    EXPECT_EQ(m_player->state().width, 1080);
    feed(property("video-out-params", MPV_FORMAT_NODE, base::ValueMap{{"pixelformat", "nv12"}}));
    EXPECT_EQ(m_player->state().width, 1080);  // no dw and dh: the size stays
    EXPECT_EQ(m_player->state().videoParams.pixelformat, "nv12");
}

// Unlike property reports, start and end reports name their playlist entry. The tests below use
// entry 0 for a file other than the one being opened.
PlayerEvent fileEvent(mpv_event_id id, std::int64_t entry, int reason = 0) {
    PlayerEvent e;
    e.id = id;
    e.entryId = entry;
    e.reason = reason;
    return e;
}

// What a stopped file had still queued when the next one opened: published, its position would
// be saved under the new item and its end taken for the new item's.
TEST_F(EventHandlingTest, ReportsOfAStoppedFileChangeNothingForTheNextOne) {
    std::vector<Duration> positions;
    // Listening starts before the open, so a stale position would be caught even if a later value
    // had already replaced it in the state.
    auto sub = m_player->streams().position.listen([&](Duration d) { positions.push_back(d); });
    run(m_player->setOption("ao", "null"));
    run(m_player->open(initMedia(testMedia().flac)));
    // Fed before the new file's own start can arrive (no turn of the event loop in between): the
    // engine reports in order, so these come first.
    run([](Player& p) -> QCoro::Task<> {
        // This start names entry 0, so the position and duration that follow count as that entry's
        // and must be dropped.
        co_await p.handlePlayerEvent(fileEvent(MPV_EVENT_START_FILE, 0));
        co_await p.handlePlayerEvent(property("time-pos", MPV_FORMAT_DOUBLE, 2.75));
        co_await p.handlePlayerEvent(property("duration", MPV_FORMAT_DOUBLE, 9.5));
    }(*m_player));
    EXPECT_EQ(m_player->state().position, Duration(0));
    EXPECT_EQ(m_player->state().duration, Duration(0));

    // An end of the stopped entry, however late it comes, does not end the new one.
    run(m_player->play());
    // The player is playing at this point, so an end report accepted here would set completed.
    // Only its entry id keeps it out.
    feed(fileEvent(MPV_EVENT_END_FILE, 0, MPV_END_FILE_REASON_EOF));
    EXPECT_FALSE(m_player->state().completed);
    EXPECT_TRUE(m_player->state().playing);

    // The new file's own reports count once it has started.
    ASSERT_TRUE(waitUntil([&] { return m_player->state().duration > Duration(0); }))
        << "the new file's duration did not come";
    // The dropped report said 9.5 s, which would be 9500000 us. A smaller value shows that the
    // duration came from the opened file.
    EXPECT_LT(m_player->state().duration, Duration(9500000));
    // 2750000 us is the stale position of 2.75 s. It must not have reached the stream at any
    // moment, even briefly.
    EXPECT_EQ(std::count(positions.begin(), positions.end(), Duration(2750000)), 0);
}

// A file that fails at once can end before the engine reports the unpause of the play: the
// item stays ended, not playing.
TEST_F(EventHandlingTest, AnUnpauseReportedAfterTheEndDoesNotPlay) {
    run(m_player->setOption("ao", "null"));
    // Once a play has been asked for, an end report sets completed. The same error report before a
    // play, in the test of times and ends above, leaves it alone.
    run(m_player->play());
    feed(fileEvent(MPV_EVENT_END_FILE, 0, MPV_END_FILE_REASON_ERROR));
    ASSERT_TRUE(m_player->state().completed);
    // A pause flag of false is the engine's word for "running". With completed set it must not
    // turn playing on again.
    feed(property("pause", MPV_FORMAT_FLAG, false));
    EXPECT_FALSE(m_player->state().playing);
    feed(property("pause", MPV_FORMAT_FLAG, true));
    EXPECT_FALSE(m_player->state().playing);
}

TEST_F(EventHandlingTest, NetworkBitRateKeepsItsFirstReport) {
    const QString uri = "http://127.0.0.1:9/bitrate-test.mp3";
    // The bit rate rule depends on where the current file lies, so the playlist report first makes
    // a network address the playing entry.
    feed(property("playlist", MPV_FORMAT_NODE,
                  base::ValueList{base::ValueMap{{"filename", uri}, {"playing", true}}}));
    feed(property("audio-bitrate", MPV_FORMAT_DOUBLE, 128000.0));
    feed(property("audio-bitrate", MPV_FORMAT_DOUBLE, 96000.0));
    // The first report, 128000, stands and the later 96000 is ignored.
    EXPECT_EQ(m_player->state().audioBitrate, 128000.0);
    // The second entry has no filename and must not become a media: the list still holds one.
    feed(property(
        "playlist", MPV_FORMAT_NODE,
        base::ValueList{base::ValueMap{{"filename", uri}, {"playing", true}}, base::ValueMap{}}));
    PlayerState state = m_player->state();
    EXPECT_EQ(state.playlist.medias.size(), 1u);
}

TEST(EngineStart, PropertiesPerPlatformAndPreset) {
    const auto props = Player::engineProperties(audioPlayerConfig(Texts()));
    // Gives the first property of that name, or nothing. A property missing from the list then
    // fails the comparison.
    auto value = [&](const char* name) -> std::optional<QString> {
        for (const auto& [n, v] : props) {
            if (n == QLatin1String(name)) return v;
        }
        return std::nullopt;
    };
    // The count, the first and last names and position 11 are all fixed here, so adding, removing
    // or moving a property means adapting this test.
    ASSERT_EQ(props.size(), 26u);
    EXPECT_EQ(props[11], (std::pair<QString, QString>{"ao", "pipewire,pulse,alsa,null"}));
    EXPECT_EQ(props.front().first, "idle");
    EXPECT_EQ(props.back(), (std::pair<QString, QString>{"af", "scaletempo2=max-speed=8"}));
    EXPECT_EQ(value("title"), "Quenlo");
    // This is 128 MiB written out in bytes: 128 * 1024 * 1024 = 134217728.
    EXPECT_EQ(value("demuxer-max-bytes"), "134217728");
    EXPECT_EQ(value("sub-ass"), "no");
    EXPECT_EQ(value("demuxer-lavf-o"),
              "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,protocol_whitelist=[udp,"
              "rtp,tcp,"
              "tls,data,file,http,https,crypto,httpproxy]");
    const auto video = Player::engineProperties(videoPlayerConfig(Texts()));
    EXPECT_EQ(video[video.size() - 2].second, "yes");  // secondary-sub-visibility
    platform::ScopedPlatformKind android(platform::PlatformKind::Android);
    const auto onAndroid = Player::engineProperties(audioPlayerConfig(Texts()));
    EXPECT_EQ(onAndroid[11], (std::pair<QString, QString>{"ao", "opensles"}));
}

TEST(EngineStart, EveryDesktopsSoundOutputsEndInTheNullOutput) {
    using platform::PlatformKind;
    for (const PlatformKind kind : {PlatformKind::Linux, PlatformKind::Windows, PlatformKind::MacOS,
                                    PlatformKind::Android, PlatformKind::IOS}) {
        platform::ScopedPlatformKind on(kind);
        // Splitting an empty string would otherwise give one empty entry. Skipping empty parts
        // makes an unset list count as no outputs.
        const QStringList outputs =
            audioPlayerConfig(Texts()).audioOutputs.split(',', Qt::SkipEmptyParts);
        if (!platform::isDesktopPlatform(kind)) {
            EXPECT_TRUE(outputs.isEmpty()) << "the phone's engine start picks its output";
            continue;
        }
        ASSERT_GE(outputs.size(), 2) << int(kind);
        // The null output has to be the last and only one of its kind, since an output named after
        // it would not get its turn.
        EXPECT_EQ(outputs.back(), "null") << int(kind);
        EXPECT_EQ(outputs.count("null"), 1) << "a device before the null output";
    }
}

TEST(EngineStart, OnlyANullOutputInPlaceOfTheAskedDevicesIsPlayingWithoutSound) {
    struct Case {
        const char* asked;
        const char* opened;
        bool withoutSound;
    };
    // The answer is true only if the request named something besides null and null is what opened.
    // A request for null alone, an empty request or an output not yet opened all give false.
    const Case cases[] = {
        {"pipewire,pulse,alsa,null", "null", true},
        {"pipewire,pulse,alsa,null", "pulse", false},
        {"null", "null", false},  // asked for silence
        {"", "null", false},
        {"pipewire,pulse,alsa,null", "", false},  // no output opened yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(playsWithoutSoundDevice(c.asked, c.opened), c.withoutSound)
            << c.asked << " -> " << c.opened;
}

TEST(NativeLibraries, LocateLibmpvPerSystem) {
    locateLibmpv();
    EXPECT_EQ(libmpvPath(), "libmpv.so.2");  // the last Linux name that opens
    // The library found above stays recorded for the whole process. The failing search below must
    // report its error without touching that path.
    platform::ScopedPlatformKind other(platform::PlatformKind::Fuchsia);
    try {
        locateLibmpv();
        ADD_FAILURE() << "an unsupported system found a library";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported operating system: fuchsia");
    }
    EXPECT_EQ(libmpvPath(), "libmpv.so.2");  // never cleared
}

TEST(NativeLibraries, AFailedStartLeavesTheLibrariesToOpenAgain) {
    // The path is kept for the life of the process, so this test runs only if nothing before it
    // has located the library.
    if (!libmpvPath().isEmpty()) GTEST_SKIP() << "needs a process that has opened no libmpv yet";
    {
        platform::ScopedPlatformKind windows(platform::PlatformKind::Windows);
        try {
            initPlayerNativeOnce();
            ADD_FAILURE() << "a Windows library was found";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(),
                         "Cannot find libmpv-2.dll in your system %PATH%. One way to deal with "
                         "this is to ship libmpv-2.dll with your compiled executable or script in "
                         "the same directory.");
        }
    }
    // The Windows scope has ended, so this call searches under the real platform again. A failed
    // first attempt must not count as done.
    initPlayerNativeOnce();  // tries again, here with success
    EXPECT_EQ(libmpvPath(), "libmpv.so.2");
    EXPECT_TRUE(playerEventLibraryBound());
    platform::ScopedPlatformKind fuchsia(platform::PlatformKind::Fuchsia);
    // Searching on this platform throws, as the test above shows, so returning quietly proves that
    // no search took place.
    initPlayerNativeOnce();  // done: the unsupported kind is never looked at
}

}  // namespace
}  // namespace quenlo::player
