#pragma once

#include "player/media.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quenlo::player {

// The small immutable records the player publishes. Absent fields are std::nullopt and print as
// null. Equality follows what the de-duplicated streams compare (see each record).

// The engine's play list and the position of the playing entry. Equal: same locations, same index.
struct MediaPlaylist {
    std::vector<Media> medias;
    std::int64_t index = 0;
    bool operator==(const MediaPlaylist& other) const {
        return index == other.index && medias == other.medias;
    }
    QString toText() const;
};

// An audio output; "auto" is the engine's own choice. Equal by name.
struct AudioDevice {
    QString name;
    QString description;
    bool operator==(const AudioDevice& other) const { return name == other.name; }
    QString toText() const;
};

struct AudioParams {
    std::optional<QString> format;
    std::optional<std::int64_t> sampleRate;
    std::optional<QString> channels;
    std::optional<std::int64_t> channelCount;
    std::optional<QString> hrChannels;
    bool operator==(const AudioParams&) const = default;
    QString toText() const;
};

struct VideoParams {
    std::optional<QString> pixelformat;
    std::optional<QString> hwPixelformat;
    std::optional<std::int64_t> w;
    std::optional<std::int64_t> h;
    std::optional<std::int64_t> dw;
    std::optional<std::int64_t> dh;
    std::optional<double> aspect;
    std::optional<double> par;
    std::optional<QString> colormatrix;
    std::optional<QString> colorlevels;
    std::optional<QString> primaries;
    std::optional<QString> gamma;
    std::optional<double> sigPeak;
    std::optional<QString> light;
    std::optional<QString> chromaLocation;
    std::optional<std::int64_t> rotate;
    std::optional<QString> stereoIn;
    std::optional<std::int64_t> averageBpp;
    std::optional<QString> alpha;
    bool operator==(const VideoParams&) const = default;
    QString toText() const;
};

// One engine log line. Two lines are never equal unless they are the same object, so every line
// is delivered.
struct PlayerLog {
    QString prefix;
    QString level;
    QString text;
    bool operator==(const PlayerLog& other) const { return this == &other; }
    QString toText() const;
};

enum class TrackKind { Video, Audio, Subtitle };

// A video, audio or subtitle track. The three kinds are distinct types; equal by id only. The id
// is the engine's id as decimal text, or "auto" or "no".
template <TrackKind Kind>
struct Track {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<bool> external;
    std::optional<QString> externalFilename;
    std::optional<bool> image;
    std::optional<bool> albumart;
    std::optional<QString> codec;
    std::optional<QString> decoder;
    std::optional<std::int64_t> w;
    std::optional<std::int64_t> h;
    std::optional<std::int64_t> channelscount;
    std::optional<QString> channels;
    std::optional<std::int64_t> samplerate;
    std::optional<double> fps;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> rotate;
    std::optional<double> par;
    std::optional<std::int64_t> audiochannels;

    // A track of this id with every other field absent.
    static Track withId(const QString& trackId) {
        Track t;
        t.id = trackId;
        return t;
    }
    static Track autoTrack() { return withId(QStringLiteral("auto")); }
    static Track noTrack() { return withId(QStringLiteral("no")); }
    bool operator==(const Track& other) const { return id == other.id; }
    QString toText() const;
};

using VideoTrack = Track<TrackKind::Video>;
using AudioTrack = Track<TrackKind::Audio>;
using SubtitleTrack = Track<TrackKind::Subtitle>;

extern template struct Track<TrackKind::Video>;
extern template struct Track<TrackKind::Audio>;
extern template struct Track<TrackKind::Subtitle>;

// The tracks the engine offers; each list starts with the kind's "auto" and "no" values.
struct Tracks {
    std::vector<VideoTrack> video{VideoTrack::autoTrack(), VideoTrack::noTrack()};
    std::vector<AudioTrack> audio{AudioTrack::autoTrack(), AudioTrack::noTrack()};
    std::vector<SubtitleTrack> subtitle{SubtitleTrack::autoTrack(), SubtitleTrack::noTrack()};
    bool operator==(const Tracks&) const = default;
    QString toText() const;
};

// The tracks in use; each "auto" by default.
struct SelectedTracks {
    VideoTrack video = VideoTrack::autoTrack();
    AudioTrack audio = AudioTrack::autoTrack();
    SubtitleTrack subtitle = SubtitleTrack::autoTrack();
    bool operator==(const SelectedTracks&) const = default;
    QString toText() const;
};

// A copy of `tracks` with each given replacement in its place; an absent one keeps the old track.
SelectedTracks copySelectedTracks(const SelectedTracks& tracks,
                                  std::optional<VideoTrack> video = std::nullopt,
                                  std::optional<AudioTrack> audio = std::nullopt,
                                  std::optional<SubtitleTrack> subtitle = std::nullopt);

}  // namespace quenlo::player
