/*
 * Turns property values copied out of the engine into the player's records, and works out a bit
 * rate for local OGG and FLAC files. Each converter first checks the outer shape and returns
 * nothing when it is wrong, so a caller can tell an unusable report from an empty one. Inside a
 * report most converters pass over an entry of an unexpected type, while convertVideoParams
 * throws. The bit rate path runs from location to file path to size, and falls back to 0.0 at
 * every step.
 */
#include "player/property_conversion.h"

#include "player/media.h"
#include "player/media_paths.h"

#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace quenlo::player {

namespace {

using base::Value;

// These four helpers accept only the exact type and never convert: a number held as text gives an
// absent field, not a parsed one.
std::optional<QString> textOf(const Value& v) {
    return v.isText() ? std::optional<QString>(v.toText()) : std::nullopt;
}
std::optional<std::int64_t> intOf(const Value& v) {
    return v.isInt() ? std::optional<std::int64_t>(v.toInt()) : std::nullopt;
}
// An integer is not widened, so "demux-fps" reported as the integer 25 leaves fps absent.
std::optional<double> realOf(const Value& v) {
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}
std::optional<bool> flagOf(const Value& v) {
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// One track entry's fields, whatever its kind; each key read only when its value has the format
// the table names.
template <TrackKind Kind>
Track<Kind> readTrack(const base::ValueMap& entry) {
    Track<Kind> t;
    // The numeric id becomes decimal text, 3 giving "3", and is the one field that track equality
    // looks at.
    t.id = entry.at(QStringLiteral("id")).isInt()
               ? QString::number(entry.at(QStringLiteral("id")).toInt())
               : QString();
    // The return type is written out so that the lambda hands back a reference into the entry
    // instead of copying each value.
    auto get = [&](const char* key) -> const Value& { return entry.at(QString::fromLatin1(key)); };
    t.title = textOf(get("title"));
    t.language = textOf(get("lang"));
    t.external = flagOf(get("external"));
    t.externalFilename = textOf(get("external-filename"));
    t.image = flagOf(get("image"));
    t.albumart = flagOf(get("albumart"));
    t.codec = textOf(get("codec"));
    t.decoder = textOf(get("decoder-desc"));
    t.w = intOf(get("demux-w"));
    t.h = intOf(get("demux-h"));
    t.channelscount = intOf(get("demux-channel-count"));
    t.channels = textOf(get("demux-channels"));
    t.samplerate = intOf(get("demux-samplerate"));
    t.fps = realOf(get("demux-fps"));
    t.bitrate = intOf(get("demux-bitrate"));
    t.rotate = intOf(get("demux-rotate"));
    t.par = realOf(get("demux-par"));
    t.audiochannels = intOf(get("audio-channels"));
    return t;
}

// Names the offending key in the message, so the failure can be traced to one field of the report.
void requireType(const char* key, bool ok) {
    if (!ok) {
        throw std::runtime_error(QStringLiteral("video-out-params: unexpected type for %1")
                                     .arg(QLatin1String(key))
                                     .toStdString());
    }
}

}  // namespace

std::optional<MediaPlaylist> convertPlaylist(const Value& value) {
    if (!value.isList()) return std::nullopt;
    std::vector<Media> medias;
    // -1 stands for "none found", because 0 is a valid position.
    std::int64_t playing = -1;
    const auto& entries = value.toList();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].isMap()) continue;
        // The loop goes over the pairs, so the order of the keys within an entry does not matter.
        // If several entries are flagged as playing, the last one wins. With three entries that
        // each have a filename and the second flagged, the result is three medias and index 1.
        for (const auto& [key, v] : entries[i].toMap()) {
            if (v.isBool() && key == QLatin1String("playing") && v.toBool())
                playing = std::int64_t(i);
            if (v.isText() && key == QLatin1String("filename"))
                medias.push_back(initMedia(v.toText()));
        }
    }
    // An empty list ends here as well, since nothing in it can be playing.
    if (playing < 0) return std::nullopt;
    return MediaPlaylist{std::move(medias), playing};
}

std::optional<TrackList> convertTrackList(const Value& value, const SelectedTracks& current) {
    if (!value.isList()) return std::nullopt;
    // Tracks{} already holds "auto" and "no" for each kind, so the engine's first track lands at
    // index 2. The selection starts as `current` and is overwritten only by entries marked
    // selected.
    TrackList out{Tracks{}, current};
    for (const auto& entryValue : value.toList()) {
        if (!entryValue.isMap()) continue;
        const auto& entry = entryValue.toMap();
        const QString type = entry.at(QStringLiteral("type")).textOr(QString());
        const bool selected = entry.at(QStringLiteral("selected")).boolOr(false);
        if (type == QLatin1String("video")) {
            auto t = readTrack<TrackKind::Video>(entry);
            // Leaves before the track is listed or selected, so an external video track never
            // appears in the result. An absent flag counts as not external. Audio and subtitle
            // tracks have no such test.
            if (t.external.value_or(false)) continue;
            out.tracks.video.push_back(t);
            // The comma joins both assignments under the one if. anySelected tells the caller that
            // the selection came from this report and was not just carried over from `current`. A
            // later selected entry of the same kind replaces an earlier one.
            if (selected) out.selected.video = t, out.anySelected = true;
        } else if (type == QLatin1String("audio")) {
            auto t = readTrack<TrackKind::Audio>(entry);
            out.tracks.audio.push_back(t);
            if (selected) out.selected.audio = t, out.anySelected = true;
        } else if (type == QLatin1String("sub")) {
            auto t = readTrack<TrackKind::Subtitle>(entry);
            out.tracks.subtitle.push_back(t);
            if (selected) out.selected.subtitle = t, out.anySelected = true;
        }
    }
    return out;
}

std::optional<AudioParams> convertAudioParams(const Value& value) {
    if (!value.isMap()) return std::nullopt;
    const auto& m = value.toMap();
    // Fields are filled independently, so one value of the wrong type leaves only its own field
    // absent.
    AudioParams p;
    p.format = textOf(m.at(QStringLiteral("format")));
    p.sampleRate = intOf(m.at(QStringLiteral("samplerate")));
    p.channels = textOf(m.at(QStringLiteral("channels")));
    p.channelCount = intOf(m.at(QStringLiteral("channel-count")));
    p.hrChannels = textOf(m.at(QStringLiteral("hr-channels")));
    return p;
}

std::optional<VideoParams> convertVideoParams(const Value& value) {
    if (!value.isMap()) return std::nullopt;
    // Keeps only texts, integers and doubles. A flag, list or map under a known key is therefore
    // treated as absent, and the type check below can fail only between the three kinds kept: "w"
    // as the text "1920" throws, "w" as a flag is ignored.
    base::ValueMap plain;
    for (const auto& [key, v] : value.toMap()) {
        if (v.isText() || v.isInt() || v.isDouble()) plain.insert(key, v);
    }
    VideoParams p;
    auto text = [&](const char* key, std::optional<QString>& field) {
        const Value& v = plain.at(QString::fromLatin1(key));
        // Must come before the type check, or a key that is merely absent would throw. The two
        // lambdas below follow the same order.
        if (v.isNone()) return;
        requireType(key, v.isText());
        field = v.toText();
    };
    auto integer = [&](const char* key, std::optional<std::int64_t>& field) {
        const Value& v = plain.at(QString::fromLatin1(key));
        if (v.isNone()) return;
        requireType(key, v.isInt());
        field = v.toInt();
    };
    auto real = [&](const char* key, std::optional<double>& field) {
        const Value& v = plain.at(QString::fromLatin1(key));
        if (v.isNone()) return;
        // The match is exact: an integer under "aspect" throws and is not converted.
        requireType(key, v.isDouble());
        field = v.toDouble();
    };
    // A throw from any of these calls abandons p, so the caller never gets a half-filled record.
    text("pixelformat", p.pixelformat);
    text("hw-pixelformat", p.hwPixelformat);
    integer("w", p.w);
    integer("h", p.h);
    integer("dw", p.dw);
    integer("dh", p.dh);
    real("aspect", p.aspect);
    real("par", p.par);
    text("colormatrix", p.colormatrix);
    text("colorlevels", p.colorlevels);
    text("primaries", p.primaries);
    text("gamma", p.gamma);
    real("sig-peak", p.sigPeak);
    text("light", p.light);
    text("chroma-location", p.chromaLocation);
    integer("rotate", p.rotate);
    text("stereo-in", p.stereoIn);
    integer("average-bpp", p.averageBpp);
    text("alpha", p.alpha);
    return p;
}

std::optional<std::pair<std::int64_t, std::int64_t>> displayedSize(const VideoParams& p) {
    if (!p.dw || !p.dh) return std::nullopt;
    // A missing rotation counts as 0. With dw 1920 and dh 1080, a rotation of 90 gives 1080 by
    // 1920, and 180 leaves the size as it is.
    const auto r = p.rotate.value_or(0);
    if (r == 0 || r == 180) return std::make_pair(*p.dw, *p.dh);
    return std::make_pair(*p.dh, *p.dw);
}

std::optional<AudioDevice> convertAudioDevice(const Value& value) {
    if (!value.isText()) return std::nullopt;
    // The property carries only a name. Since devices compare by name, this one still equals its
    // entry in the device list, description or not.
    return AudioDevice{value.toText(), QString()};
}

std::optional<std::vector<AudioDevice>> convertAudioDeviceList(const Value& value) {
    if (!value.isList()) return std::nullopt;
    std::vector<AudioDevice> devices;
    for (const auto& entry : value.toList()) {
        if (!entry.isMap()) continue;
        devices.push_back(AudioDevice{entry[QStringLiteral("name")].textOr(QString()),
                                      entry[QStringLiteral("description")].textOr(QString())});
    }
    // An empty list gives an empty vector, which differs from the absent result for a value that
    // is not a list.
    return devices;
}

std::optional<QString> localOggOrFlacPath(const QString& location) {
    try {
        const MediaLocation l = classifyMediaLocation(location);
        if (l.kind != MediaLocationKind::File) return std::nullopt;
        const QString ext = fileExtension(l.file);
        // The comparison is case-sensitive, so it relies on fileExtension returning upper case.
        if (ext == QLatin1String("OGG") || ext == QLatin1String("FLAC")) return l.file;
    } catch (...) {
    }
    // Reached by other extensions and also after an exception, so a location that cannot be
    // classified counts as not local.
    return std::nullopt;
}

std::int64_t localFileSize(const QString& path) {
    // The same converted path serves both the check and the size, so the two ask about the same
    // file. A directory gives 0.
    const QString longPath = windowsLongPath(path);
    if (entityKindOf(longPath) != EntityKind::File) return 0;
    return QFileInfo(longPath).size();
}

// The parameters are taken by value so that the coroutine frame owns them. Nothing is awaited
// inside.
QCoro::Task<double> computeLocalAudioBitrate(QString location, Duration duration) {
    const auto path = localOggOrFlacPath(location);
    if (!path) co_return 0.0;
    try {
        // The duration is in microseconds; dividing as double keeps the fraction, so 1,500,000
        // becomes 1.5.
        const double seconds = double(duration.count()) / 1e6;
        // Bytes times 8 over seconds: 5,000,000 bytes lasting 200 seconds give 200,000 bits per
        // second. A zero duration yields infinity, or NaN for an empty file, and the check below
        // turns both into 0.0.
        const double rate = double(localFileSize(*path)) * 8.0 / seconds;
        co_return std::isfinite(rate) ? rate : 0.0;
    } catch (...) {
        co_return 0.0;
    }
}

}  // namespace quenlo::player
