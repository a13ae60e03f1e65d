/*
 * Makes changed copies of the player's state record, prints it, and connects the sinks to their
 * listeners. A change comes in as a set of optional fields and leaves as a new PlayerState, with
 * the source record untouched. PlayerStreams puts a comparison between a sink and its listeners,
 * so repeated values are dropped there and not when the state is copied. closeAll ends the sinks
 * when the player is finished.
 */
#include "player/player_state.h"

#include "player/text_form.h"

namespace quenlo::player {

namespace {

// Uses the type's own ==, so a stream is only as sensitive as its record: tracks compare by id
// alone, and a track that keeps its id but gains a title counts as unchanged.
template <class T>
bool sameValue(const T& a, const T& b) {
    return a == b;
}

QString playlistModeText(PlaylistMode mode) {
    switch (mode) {
        case PlaylistMode::None:
            return QStringLiteral("PlaylistMode.none");
        case PlaylistMode::Single:
            return QStringLiteral("PlaylistMode.single");
        case PlaylistMode::Loop:
            return QStringLiteral("PlaylistMode.loop");
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

// Tests whether a change is present, not what it holds, so a given false or 0 is written like any
// other value.
template <class T>
void take(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

}  // namespace

PlayerState defaultPlayerState() {
    return PlayerState{};
}

PlayerState copyPlayerState(const PlayerState& state, const PlayerStateChanges& c) {
    PlayerState s = state;
    take(s.playlist, c.playlist);
    take(s.playing, c.playing);
    take(s.completed, c.completed);
    take(s.position, c.position);
    take(s.duration, c.duration);
    take(s.volume, c.volume);
    take(s.rate, c.rate);
    take(s.buffering, c.buffering);
    take(s.buffer, c.buffer);
    take(s.audioParams, c.audioParams);
    take(s.videoParams, c.videoParams);
    // audioBitrate, width and height are optional in the state too, so take() cannot deduce one T
    // for both arguments; the same rule is spelled out by hand.
    if (c.audioBitrate) s.audioBitrate = c.audioBitrate;
    take(s.audioDevice, c.audioDevice);
    take(s.audioDevices, c.audioDevices);
    take(s.track, c.track);
    take(s.tracks, c.tracks);
    if (c.width) s.width = c.width;
    if (c.height) s.height = c.height;
    take(s.subtitle, c.subtitle);
    // Both fields go back to their defaults in every copy, whatever the source record held, so a
    // value set directly on a record lasts only until the next copy.
    s.pitch = 1.0;
    s.playlistMode = PlaylistMode::None;
    return s;
}

QString PlayerState::toText() const {
    return QStringLiteral("Player(playlist: ") + formatField(playlist) +
           QStringLiteral(", playing: ") + formatField(playing) + QStringLiteral(", completed: ") +
           formatField(completed) + QStringLiteral(", position: ") + formatField(position) +
           QStringLiteral(", duration: ") + formatField(duration) + QStringLiteral(", volume: ") +
           formatField(volume) + QStringLiteral(", rate: ") + formatField(rate) +
           QStringLiteral(", pitch: ") + formatField(pitch) + QStringLiteral(", buffering: ") +
           formatField(buffering) + QStringLiteral(", buffer: ") + formatField(buffer) +
           QStringLiteral(", playlistMode: ") + playlistModeText(playlistMode) +
           QStringLiteral(", audioParams: ") + formatField(audioParams) +
           QStringLiteral(", videoParams: ") + formatField(videoParams) +
           QStringLiteral(", audioBitrate: ") + formatField(audioBitrate) +
           QStringLiteral(", audioDevice: ") + formatField(audioDevice) +
           QStringLiteral(", audioDevices: ") + formatField(audioDevices) +
           QStringLiteral(", track: ") + formatField(track) + QStringLiteral(", tracks: ") +
           formatField(tracks) + QStringLiteral(", width: ") + formatField(width) +
           QStringLiteral(", height: ") + formatField(height) + QStringLiteral(", subtitle: ") +
           formatField(subtitle) + QLatin1Char(')');
}

QCoro::Task<> PlayerSinks::closeAll() {
    // Every close is asked for first; the awaits then only wait for the ends to be delivered.
    auto closes = std::vector<QCoro::Task<>>{};
    // The vector keeps the tasks alive in this coroutine's frame until the loop below has awaited
    // them.
    closes.push_back(playlist.close());
    closes.push_back(playing.close());
    closes.push_back(completed.close());
    closes.push_back(position.close());
    closes.push_back(duration.close());
    closes.push_back(volume.close());
    closes.push_back(rate.close());
    closes.push_back(pitch.close());
    closes.push_back(buffering.close());
    closes.push_back(buffer.close());
    closes.push_back(playlistMode.close());
    closes.push_back(audioParams.close());
    closes.push_back(videoParams.close());
    closes.push_back(audioBitrate.close());
    closes.push_back(audioDevice.close());
    closes.push_back(audioDevices.close());
    closes.push_back(track.close());
    closes.push_back(tracks.close());
    closes.push_back(width.close());
    closes.push_back(height.close());
    closes.push_back(subtitle.close());
    closes.push_back(log.close());
    closes.push_back(error.close());
    // Taken by reference because a task cannot be copied. An exception from one close leaves the
    // loop, and the later ones are then not awaited here.
    for (auto& c : closes) co_await c;
}

// The second argument decides what counts as a repeat; an empty one turns the check off. For
// completed, the reports -1, 0, 0 reach a listener as -1, 0, while 0 followed by 4 is delivered
// twice because the codes differ. The sinks for pitch, playlistMode, audioParams, audioBitrate,
// audioDevice, audioDevices and error get no stream.
PlayerStreams::PlayerStreams(PlayerSinks& s)
    : playlist(s.playlist, sameValue<MediaPlaylist>),
      playing(s.playing, sameValue<bool>),
      completed(s.completed, sameValue<int>),
      position(s.position, sameValue<Duration>),
      duration(s.duration, sameValue<Duration>),
      volume(s.volume, sameValue<double>),  // NaN never equals, so it is always delivered
      rate(s.rate, sameValue<double>),
      buffering(s.buffering, sameValue<bool>),
      buffer(s.buffer, sameValue<Duration>),
      videoParams(s.videoParams, {}),  // every report delivered
      track(s.track, sameValue<SelectedTracks>),
      tracks(s.tracks, sameValue<Tracks>),
      width(s.width, sameValue<std::optional<std::int64_t>>),
      height(s.height, sameValue<std::optional<std::int64_t>>),
      subtitle(s.subtitle, sameValue<QStringList>),
      log(s.log, {}) {}  // log lines are distinct records

}  // namespace quenlo::player
