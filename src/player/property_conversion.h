#pragma once

#include "base/value.h"
#include "player/player_state.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace quenlo::player {

// Conversions of the engine's structured property values (already copied out as Values: flags as
// bool, int64, double, text, node arrays as lists, node maps as maps) into the player's records.

// "playlist": the medias and the playing index; absent when no entry is playing or the value is
// not a list.
std::optional<MediaPlaylist> convertPlaylist(const base::Value& value);

// "track-list": the offered tracks and the selection (kinds without a selected entry keep
// `current`); absent when the value is not a list.
struct TrackList {
    Tracks tracks;
    SelectedTracks selected;
    bool anySelected = false;
};
std::optional<TrackList> convertTrackList(const base::Value& value, const SelectedTracks& current);

// "audio-params": absent when the value is not a map. Entries of another type are skipped.
std::optional<AudioParams> convertAudioParams(const base::Value& value);

// "video-out-params": absent when the value is not a map; throws std::runtime_error when a known
// key holds a value of the wrong type.
std::optional<VideoParams> convertVideoParams(const base::Value& value);

// The displayed width and height (dw and dh, swapped for a rotation other than 0 or 180); absent
// without both dw and dh.
std::optional<std::pair<std::int64_t, std::int64_t>> displayedSize(const VideoParams& params);

// "audio-device" (a text) and "audio-device-list" (a list of maps).
std::optional<AudioDevice> convertAudioDevice(const base::Value& value);
std::optional<std::vector<AudioDevice>> convertAudioDeviceList(const base::Value& value);

// The file path of a local OGG or FLAC location; absent otherwise.
std::optional<QString> localOggOrFlacPath(const QString& location);
// The size of the file at `path` in bytes, 0 when it does not exist.
std::int64_t localFileSize(const QString& path);
// The bit rate of a local OGG or FLAC file from its size and duration (fractional seconds); 0.0
// for anything else, on any failure and when the result would not be finite.
QCoro::Task<double> computeLocalAudioBitrate(QString location, Duration duration);

}  // namespace quenlo::player
