/*
 * Feeds hand-built maps, lists and plain values to the property converters and checks the player
 * types that come out. The converters refuse input in different ways: a badly shaped list or
 * device gives an empty result, a single bad item is left out, and convertVideoParams throws. No
 * engine is needed; the last test makes real files, since the local bit rate comes from a file's
 * size and a duration.
 */
#include "player/property_conversion.h"
#include "player/media.h"

#include "player_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenlo::player {
namespace {

using base::Value;
using base::ValueList;
using base::ValueMap;

// `extra` adds the keys that matter to one case, so a key the test does not name is absent from
// the entry.
Value trackEntry(std::int64_t id, const char* type, bool selected, ValueMap extra = {}) {
    ValueMap m{{"id", Value(static_cast<long long>(id))}, {"type", type}, {"selected", selected}};
    for (const auto& [k, v] : extra) m.insert(k, v);
    return m;
}

TEST(PropertyConversion, PlaylistTakesThePlayingIndex) {
    const Value list = ValueList{
        ValueMap{{"filename", "/nonexistent/a.mp4"}},
        ValueMap{{"filename", "/nonexistent/b.mp4"}, {"playing", true}, {"current", true}},
        ValueMap{{"filename", "/nonexistent/c.mp4"}}};
    const auto playlist = convertPlaylist(list);
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->index, 1);
    ASSERT_EQ(playlist->medias.size(), 3u);
    EXPECT_EQ(playlist->medias[2].uri(), "/nonexistent/c.mp4");
    // Without a playing entry there is no index to give, so the whole result is empty although the
    // list holds a file.
    EXPECT_FALSE(convertPlaylist(ValueList{ValueMap{{"filename", "/nonexistent/a.mp4"}}}));
    EXPECT_FALSE(convertPlaylist(ValueList{}));
}

TEST(PropertyConversion, TrackListKeepsKindsApartAndUnselectedKindsUnchanged) {
    SelectedTracks current;
    // Track 7 is not in the list and no video entry is selected, so this choice must survive.
    // Audio track 2 is selected and replaces the current one; no subtitle is selected, so that
    // stays at its default.
    current.video = VideoTrack::withId("7");
    const Value list = ValueList{
        trackEntry(1, "video", false, {{"demux-w", Value(1920)}, {"demux-fps", 25.0}}),
        trackEntry(2, "video", false, {{"external", true}}),  // external video: left out
        trackEntry(1, "audio", false, {{"title", "first"}}),
        trackEntry(2, "audio", true, {{"lang", "en"}}),
        trackEntry(3, "sub", false, {{"external", true}, {"external-filename", "/x/en.srt"}}),
        ValueMap{{"type", "data"}},
    };
    const auto result = convertTrackList(list, current);
    ASSERT_TRUE(result);
    const auto ids = [](const auto& tracks) {
        QStringList out;
        for (const auto& t : tracks) out << t.id;
        return out;
    };
    // The entries auto and no come first for each kind, so the first real track is at index 2. Ids
    // count per kind: video 1 and audio 1 are different tracks.
    EXPECT_EQ(ids(result->tracks.video), (QStringList{"auto", "no", "1"}));
    EXPECT_EQ(ids(result->tracks.audio), (QStringList{"auto", "no", "1", "2"}));
    EXPECT_EQ(ids(result->tracks.subtitle), (QStringList{"auto", "no", "3"}));
    EXPECT_EQ(result->tracks.video[2].w, 1920);
    EXPECT_EQ(result->tracks.video[2].fps, 25.0);
    // Index 3 is audio track 2, which has no title; the title of track 1 must not carry over.
    EXPECT_FALSE(result->tracks.audio[3].title);
    EXPECT_EQ(result->tracks.subtitle[2].externalFilename, "/x/en.srt");
    EXPECT_EQ(result->selected.audio.id, "2");
    EXPECT_EQ(result->selected.audio.language, "en");
    EXPECT_EQ(result->selected.video.id, "7");
    EXPECT_EQ(result->selected.subtitle.id, "auto");
    EXPECT_FALSE(convertTrackList(ValueMap{}, current));
}

TEST(PropertyConversion, VideoParamsAndTheDisplayedSize) {
    struct Case {
        std::optional<std::int64_t> rotate;
        bool withDw;
        std::optional<std::pair<std::int64_t, std::int64_t>> size;
    } cases[] = {
        {std::nullopt, true, std::pair<std::int64_t, std::int64_t>{1920, 1080}},
        {90, true, std::pair<std::int64_t, std::int64_t>{1080, 1920}},
        {180, true, std::pair<std::int64_t, std::int64_t>{1920, 1080}},
        {270, true, std::pair<std::int64_t, std::int64_t>{1080, 1920}},
        {0, false, std::nullopt},
    };
    // A quarter turn swaps the sides: 1920x1080 with rotate 90 or 270 is shown as 1080x1920, while
    // 180 leaves it. Without dw there is no size, though dh is present.
    for (const auto& c : cases) {
        ValueMap m{{"pixelformat", "yuv420p"}, {"dh", Value(1080)},    {"aspect", 1.777},
                   {"alpha", "straight"},      {"nested", ValueMap{}}, {"flag", true}};
        if (c.withDw) m.insert("dw", Value(1920));
        if (c.rotate) m.insert("rotate", Value(static_cast<long long>(*c.rotate)));
        const auto params = convertVideoParams(m);
        ASSERT_TRUE(params);
        EXPECT_EQ(params->pixelformat, "yuv420p");
        EXPECT_EQ(params->aspect, 1.777);
        EXPECT_EQ(displayedSize(*params), c.size);
    }
    // A wrong type throws here. The whole number 2 for aspect counts as wrong too: it is not
    // widened to a double.
    EXPECT_THROW(convertVideoParams(ValueMap{{"w", "wide"}}), std::runtime_error);
    EXPECT_THROW(convertVideoParams(ValueMap{{"aspect", Value(2)}}), std::runtime_error);
}

TEST(PropertyConversion, AudioDevicesAndParams) {
    EXPECT_EQ(convertAudioDevice("pulse")->name, "pulse");
    EXPECT_FALSE(convertAudioDevice(Value(3)));
    const auto devices =
        convertAudioDeviceList(ValueList{ValueMap{{"name", "auto"}, {"description", "Auto"}},
                                         ValueMap{{"name", "alsa"}}, Value("skipped")});
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 2u);
    EXPECT_EQ((*devices)[1].description, "");
    const auto params = convertAudioParams(
        ValueMap{{"format", "floatp"}, {"samplerate", Value(48000)}, {"channel-count", "two"}});
    EXPECT_EQ(params->sampleRate, 48000);
    EXPECT_FALSE(params->channelCount);  // a value of another type is left out
}

TEST(PropertyConversion, LocalBitRateUsesTheFractionalDuration) {
    QTemporaryDir dir;
    // resize sets the length without writing any audio, so the expected rates rest on name, size
    // and duration alone.
    auto makeFile = [&](const QString& name, qint64 size) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.resize(size);
        return f.fileName();
    };
    const QString flac = makeFile("Song.flac", 30000000);
    const QString ogg = makeFile("clip.OGG", 1000);
    const QString opus = makeFile("voice.opus", 1000);
    // Durations are in microseconds: 200900000 is 200.9 s, and 30000000 * 8 / 200.9 is about
    // 1194624 bits per second. Cut to 200 whole seconds it would be 1200000, which fails the case.
    struct Case {
        QString location;
        Duration duration;
        double expected;
    } cases[] = {
        {flac, Duration(200900000), 30000000.0 * 8 / 200.9},
        {ogg, Duration(500000), 1000.0 * 8 / 0.5},  // under one second: still a finite rate
        {ogg, Duration(0), 0.0},                    // no duration: 0, never infinity
        {opus, Duration(1000000), 0.0},
        {dir.filePath("missing.flac"), Duration(1000000), 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(test::runFor(computeLocalAudioBitrate(c.location, c.duration)), c.expected)
            << c.location.toStdString();
    }
    EXPECT_TRUE(isLocalOggOrFlac(ogg));
    EXPECT_FALSE(isLocalOggOrFlac(opus));
}

}  // namespace
}  // namespace quenlo::player
