/*
 * Pins down the rules of the player's value records: which fields count for equality, the exact
 * text each record prints, what a state copy keeps, and which app log level an engine message
 * gets. Each test builds its own records in memory, so the tests share no state and need none of
 * the generated media.
 */
#include "player/player_types.h"
#include "player/player_config.h"
#include "player/player_state.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

namespace quenlo::player {
namespace {

TEST(PlayerTypes, EqualityFollowsEachRecordsRule) {
    AudioTrack a1 = AudioTrack::withId("1");
    a1.title = "one";
    AudioTrack a1other = AudioTrack::withId("1");
    a1other.title = "other";
    EXPECT_EQ(a1, a1other);  // titles are not compared
    EXPECT_EQ((AudioDevice{"pulse", "A"}), (AudioDevice{"pulse", "B"}));
    // The second values are equal here, so the first value alone must make the devices differ.
    EXPECT_FALSE((AudioDevice{"pulse", ""}) == (AudioDevice{"alsa", ""}));

    Tracks one, two, swapped;
    one.audio.push_back(AudioTrack::withId("1"));
    two.audio = one.audio;
    // Now `two` begins with the same entries as `one` and has one more, so a comparison that
    // stopped at the shorter list would wrongly pass them as equal.
    two.audio.push_back(AudioTrack::withId("2"));
    // Assigned whole rather than appended to, which puts the no-track entry ahead of the auto one.
    swapped.audio = {AudioTrack::noTrack(), AudioTrack::autoTrack(), AudioTrack::withId("1")};
    EXPECT_FALSE(one == two);
    EXPECT_FALSE(one == swapped);

    VideoParams p, q;
    p.sigPeak = 1.0;
    q.sigPeak = 2.0;
    EXPECT_FALSE(p == q);

    const Media m = initMedia("/nonexistent/types-test.mp4");
    EXPECT_FALSE((MediaPlaylist{{m}, 0}) == (MediaPlaylist{{m}, 1}));
    // The second media comes from its own initMedia call, so equal playlists do not need to hold
    // the same Media object.
    EXPECT_EQ((MediaPlaylist{{m}, 0}),
              (MediaPlaylist{{initMedia("/nonexistent/types-test.mp4")}, 0}));

    PlayerLog line{"cplayer", "error", "x"};
    // A copy with the same three strings still compares unequal, so a log line can't be checked
    // with EXPECT_EQ against an expected record; compare its text or fields instead.
    PlayerLog same = line;
    EXPECT_FALSE(line == same);  // only the very same record
    EXPECT_TRUE(line == line);
}

TEST(PlayerTypes, TextForms) {
    SubtitleTrack external = SubtitleTrack::withId("3");
    external.title = "English";
    external.external = true;
    external.externalFilename = "/x/en.srt";
    AudioParams audio;
    audio.format = "floatp";
    audio.sampleRate = 48000;
    // Unset fields print as "null", while a set but empty string prints as nothing, as in
    // "AudioDevice(auto, )". Long texts are cut with left(n), where n is the length of the
    // expected prefix: "Track(video: VideoTrack(auto, nu" has 32 characters. Changing such a
    // prefix means changing its n too.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {AudioDevice{"auto", ""}.toText(), "AudioDevice(auto, )"},
        {audio.toText(),
         "AudioParams(format: floatp, sampleRate: 48000, channels: null, channelCount: null, "
         "hrChannels: null)"},
        {PlayerLog{"ffmpeg", "error", "tcp: refused"}.toText(),
         "PlayerLog(prefix: ffmpeg, level: error, text: tcp: refused)"},
        {external.toText(),
         "SubtitleTrack(3, English, null, external: true, externalFilename: /x/en.srt, image: "
         "null, "
         "albumart: null, codec: null, decoder: null, w: null, h: null, channelscount: null, "
         "channels: "
         "null, samplerate: null, fps: null, bitrate: null, rotate: null, par: null, "
         "audiochannels: null)"},
        {SelectedTracks{}.toText().left(32), "Track(video: VideoTrack(auto, nu"},
        {Tracks{}.toText().left(27), "Tracks(video: [VideoTrack(a"},
        {MediaPlaylist{}.toText(), "Playlist(medias: [], index: 0)"},
        {VideoParams{}.toText().left(53), "VideoParams(pixelformat: null, hwPixelformat: null, w"},
        {defaultPlayerState().toText().left(61),
         "Player(playlist: Playlist(medias: [], index: 0), playing: fal"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
    EXPECT_TRUE(defaultPlayerState().toText().contains("volume: 100.0, rate: 1.0, pitch: 1.0"));
    // The default subtitle holds two empty strings, hence "[, ]" and not "[]".
    EXPECT_TRUE(
        defaultPlayerState().toText().endsWith("width: null, height: null, subtitle: [, ])"));
}

TEST(PlayerTypes, CopyKeepsUnsetFieldsAndFixesPitch) {
    PlayerState s = defaultPlayerState();
    s.width = 1280;
    s.pitch = 2.0;
    // Only position and height are given, so width must come from `s`. Pitch is the exception: it
    // is not given either, yet the 2.0 in `s` becomes 1.0 in the copy. The designated initializers
    // must stay in the order the fields are declared.
    const PlayerState copy = copyPlayerState(s, {.position = Duration(5), .height = 720});
    EXPECT_EQ(copy.width, 1280);
    EXPECT_EQ(copy.height, 720);
    EXPECT_EQ(copy.position, Duration(5));
    EXPECT_EQ(copy.pitch, 1.0);
}

TEST(EngineMessages, TakeTheAppLogLevelOfTheirOwnSaveTheHardwareDecoderProbes) {
    using base::LogLevel;
    struct Case {
        const char* level;
        const char* prefix;
        const char* text;
        LogLevel logged;
    };
    // The first seven rows show the plain mapping by level, with "v", "debug" and "trace" all
    // landing on Debug. The probe rows have level "error" but drop to Debug because of their
    // prefix and text. The last row guards the other side: an "error" from "vd" that is no such
    // probe stays an Error.
    const Case kCases[] = {
        {"fatal", "cplayer", "out of memory", LogLevel::Error},
        {"error", "file", "Cannot open file '/x': No such file or directory", LogLevel::Error},
        {"warn", "mkv", "Discarding potentially broken or useless index.", LogLevel::Warning},
        {"info", "cplayer", "Playing: /x", LogLevel::Info},
        {"v", "vd", "Looking at hwdec h264-vaapi...", LogLevel::Debug},
        {"debug", "cplayer", "Run command: loadfile", LogLevel::Debug},
        {"trace", "cplayer", "x", LogLevel::Debug},
        // A hardware decoder this machine lacks: the engine goes on in software.
        {"error", "ffmpeg", "AVHWDeviceContext: Cannot load libcuda.so.1", LogLevel::Debug},
        {"error", "ffmpeg/video", "h264_v4l2m2m: Could not find a valid device", LogLevel::Debug},
        {"error", "ffmpeg/video", "h264_v4l2m2m: can't configure decoder", LogLevel::Debug},
        {"error", "vd", "Could not open codec.", LogLevel::Error},
    };
    // The levels alone would not tell which row failed, so prefix and text are added to the
    // failure message; EXPECT_EQ lets the remaining rows run.
    for (const Case& c : kCases)
        EXPECT_EQ(
            appLogLevelOfEngineMessage(QString::fromLatin1(c.level), QString::fromLatin1(c.prefix),
                                       QString::fromLatin1(c.text)),
            c.logged)
            << c.prefix << ": " << c.text;
}

}  // namespace
}  // namespace quenlo::player
