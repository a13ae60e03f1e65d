#pragma once

#include "player/player_types.h"
#include "player/state_sink.h"

#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace quenlo::player {

using Duration = std::chrono::microseconds;

enum class PlaylistMode { None, Single, Loop };

// The player's immutable state record: replaced by a copy on every change, never edited in place.
struct PlayerState {
    MediaPlaylist playlist;
    bool playing = false;
    bool completed = false;
    Duration position{0};
    Duration duration{0};
    double volume = 100.0;
    double rate = 1.0;
    double pitch = 1.0;
    bool buffering = false;
    Duration buffer{0};
    PlaylistMode playlistMode = PlaylistMode::None;
    AudioParams audioParams;
    VideoParams videoParams;
    std::optional<double> audioBitrate;
    AudioDevice audioDevice{QStringLiteral("auto"), QString()};
    std::vector<AudioDevice> audioDevices{AudioDevice{QStringLiteral("auto"), QString()}};
    SelectedTracks track;
    Tracks tracks;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    QStringList subtitle{QString(), QString()};

    QString toText() const;
};

PlayerState defaultPlayerState();

// The fields a copy changes; an absent field keeps its old value (so width, height and
// audioBitrate cannot be cleared this way). pitch and playlistMode cannot be given.
struct PlayerStateChanges {
    std::optional<MediaPlaylist> playlist{};
    std::optional<bool> playing{};
    std::optional<bool> completed{};
    std::optional<Duration> position{};
    std::optional<Duration> duration{};
    std::optional<double> volume{};
    std::optional<double> rate{};
    std::optional<bool> buffering{};
    std::optional<Duration> buffer{};
    std::optional<AudioParams> audioParams{};
    std::optional<VideoParams> videoParams{};
    std::optional<double> audioBitrate{};
    std::optional<AudioDevice> audioDevice{};
    std::optional<std::vector<AudioDevice>> audioDevices{};
    std::optional<SelectedTracks> track{};
    std::optional<Tracks> tracks{};
    std::optional<std::int64_t> width{};
    std::optional<std::int64_t> height{};
    std::optional<QStringList> subtitle{};
};

PlayerState copyPlayerState(const PlayerState& state, const PlayerStateChanges& changes);

// The 23 state sinks, in the order they are closed. UI worker only.
struct PlayerSinks {
    StateSink<MediaPlaylist> playlist;
    StateSink<bool> playing;
    StateSink<int> completed;  // -1 not ended, 0 ended at its end, 4 ended by an error
    StateSink<Duration> position;
    StateSink<Duration> duration;
    StateSink<double> volume;
    StateSink<double> rate;
    StateSink<double> pitch;
    StateSink<bool> buffering;
    StateSink<Duration> buffer;
    StateSink<PlaylistMode> playlistMode;
    StateSink<AudioParams> audioParams;
    StateSink<VideoParams> videoParams;
    StateSink<std::optional<double>> audioBitrate;
    StateSink<AudioDevice> audioDevice;
    StateSink<std::vector<AudioDevice>> audioDevices;
    StateSink<SelectedTracks> track;
    StateSink<Tracks> tracks;
    StateSink<std::optional<std::int64_t>> width;
    StateSink<std::optional<std::int64_t>> height;
    StateSink<QStringList> subtitle;
    StateSink<PlayerLog> log;
    StateSink<QString> error;

    // Closes all 23 and resumes when each has delivered its end.
    QCoro::Task<> closeAll();
};

// The sixteen de-duplicated streams over a player's sinks: each listener is handed a value only
// when it differs from the last one that listener received. Lives as long as its player.
struct PlayerStreams {
    explicit PlayerStreams(PlayerSinks& sinks);

    StateStream<MediaPlaylist> playlist;
    StateStream<bool> playing;
    StateStream<int> completed;
    StateStream<Duration> position;
    StateStream<Duration> duration;
    StateStream<double> volume;
    StateStream<double> rate;
    StateStream<bool> buffering;
    StateStream<Duration> buffer;
    StateStream<VideoParams> videoParams;
    StateStream<SelectedTracks> track;
    StateStream<Tracks> tracks;
    StateStream<std::optional<std::int64_t>> width;
    StateStream<std::optional<std::int64_t>> height;
    StateStream<QStringList> subtitle;
    StateStream<PlayerLog> log;
};

}  // namespace quenlo::player
