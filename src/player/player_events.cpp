// The Player's handling of engine events: readiness, start and end of file, observed properties,
// log lines and the load hooks.
#include "player/player.h"

#include "base/app_log.h"
#include "player/mpv_bindings.h"
#include "player/property_conversion.h"

#include <cmath>

namespace quenlo::player {

namespace {

using base::Value;

// Engine seconds as whole microseconds, truncated toward zero; absent for a non-finite value.
std::optional<Duration> durationOf(const Value& v) {
    // A missing value is no double either, so a report without data leaves state and streams as
    // they were.
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    // 12.3456789 seconds become 12345678 microseconds; the remaining 0.9 is dropped.
    return Duration(static_cast<std::int64_t>(v.toDouble() * 1e6));
}

// A value that is absent or no bool counts as false, which onPause() reads as playing and
// onCoreIdle() as not idle.
bool flagSet(const Value& v) {
    return v.isBool() && v.toBool();
}

// Engine modules whose error lines go to the error stream. The match is exact, so the caller trims
// the prefix first, and a prefix that merely starts with "file" does not count.
bool isErrorPrefix(const QString& prefix) {
    static const char* const kPrefixes[] = {"file", "vd", "ad", "cplayer", "stream"};
    for (const char* p : kPrefixes) {
        if (prefix == QLatin1String(p)) return true;
    }
    return false;
}

}  // namespace

// The observed properties, in the order they are observed; a report in another format than its
// row names changes nothing. Columns: name, format, step, early, of the file.
const Player::ObservedProperty Player::kObservedProperties[] = {
    {"pause", MPV_FORMAT_FLAG, &Player::onPause, false, false},
    {"time-pos", MPV_FORMAT_DOUBLE, &Player::onTimePos, false, true},
    {"duration", MPV_FORMAT_DOUBLE, &Player::onDuration, false, true},
    {"playlist", MPV_FORMAT_NODE, &Player::onPlaylist, false, false},
    {"volume", MPV_FORMAT_DOUBLE, &Player::onVolume, false, false},
    {"speed", MPV_FORMAT_DOUBLE, nullptr, false, false},  // rate follows the rate command only
    {"core-idle", MPV_FORMAT_FLAG, &Player::onCoreIdle, false, false},
    {"paused-for-cache", MPV_FORMAT_FLAG, &Player::onBufferingFlag, false, false},
    {"seeking", MPV_FORMAT_FLAG, &Player::onBufferingFlag, false, false},
    {"demuxer-cache-time", MPV_FORMAT_DOUBLE, &Player::onCacheTime, false, true},
    {"audio-params", MPV_FORMAT_NODE, &Player::onAudioParams, false, true},
    {"audio-bitrate", MPV_FORMAT_DOUBLE, &Player::onAudioBitrate, false, true},
    {"audio-device", MPV_FORMAT_NODE, &Player::onAudioDevice, true, false},
    {"audio-device-list", MPV_FORMAT_NODE, &Player::onAudioDeviceList, true, false},
    {"current-ao", MPV_FORMAT_NODE, &Player::onCurrentAudioOutput, false, false},
    {"video-out-params", MPV_FORMAT_NODE, &Player::onVideoOutParams, false, true},
    {"track-list", MPV_FORMAT_NODE, &Player::onTrackList, false, true},
    {"idle-active", MPV_FORMAT_FLAG, nullptr, true, false},  // readiness, below
    {"sub-text", MPV_FORMAT_NODE, &Player::onSubText, false, true},
    {"secondary-sub-text", MPV_FORMAT_NODE, &Player::onSecondarySubText, false, true},
    {nullptr, MPV_FORMAT_NONE, nullptr, false, false},
};

// A property event is offered to the table first for its early rows and then, once the player is
// ready, for the others. A row is either early or not, so at most one of the two calls applies it.
// A "volume" report before readiness is refused by the first call and dropped at the check below,
// while "audio-device" is taken at once.
QCoro::Task<> Player::handlePlayerEvent(PlayerEvent event) {
    if (event.id == MPV_EVENT_PROPERTY_CHANGE) co_await onPropertyChange(event, true);
    if (!m_ready.succeeded()) co_return;  // nothing but the early steps counts before readiness
    reportEngineError(event.error);
    switch (event.id) {
        case MPV_EVENT_START_FILE:
            onStartFile(event);
            break;
        case MPV_EVENT_END_FILE:
            onEndFile(event);
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            co_await onPropertyChange(event, false);
            break;
        case MPV_EVENT_LOG_MESSAGE:
            onLogMessage(event);
            break;
        case MPV_EVENT_HOOK:
            co_await onHook(event);
            break;
        default:
            break;
    }
}

QCoro::Task<> Player::onPropertyChange(const PlayerEvent& event, bool beforeReady) {
    for (const ObservedProperty* p = kObservedProperties; p->name; ++p) {
        if (event.name != QLatin1String(p->name)) continue;
        if (event.format != p->format || p->early != beforeReady) co_return;
        if (event.name == QLatin1String("idle-active")) {
            // The idle report makes the player ready only after initialization has succeeded;
            // otherwise m_ready is not completed here and later events go on being dropped.
            co_await m_initialization.wait();
            if (m_initialization.succeeded()) m_ready.complete();
            co_return;
        }
        if (p->ofTheFile && !m_currentFileStarted) co_return;  // the stopped file's
        if (p->apply) (this->*(p->apply))(event.value);
        // Comes after the apply step, because the rate of a local file is computed from the
        // duration that onDuration() has just stored.
        if (event.name == QLatin1String("duration")) co_await updateLocalBitrate();
        co_return;
    }
}

// Entry numbers grow, so one bound separates old loads from the current one: with
// m_firstCurrentEntry at 7, a late end of entry 6 is ignored and entry 7 counts. A start event
// without data has number 0.
bool Player::isOfAStoppedLoad(const PlayerEvent& event) const {
    return event.entryId < m_firstCurrentEntry;
}

void Player::onStartFile(const PlayerEvent& event) {
    if (isOfAStoppedLoad(event)) return;
    // Set even when no play was requested, so a file loaded paused still reports its duration and
    // tracks.
    m_currentFileStarted = true;
    if (m_playRequested) {
        // The state changes before the streams are told, here and in the handlers below, so a
        // listener that reads the state finds the new value.
        changeState({.playing = true, .completed = false});
        m_sinks.playing.add(true);
        // This stream carries end reasons, and MPV_END_FILE_REASON_EOF is 0, so -1 says that the
        // item is not completed.
        m_sinks.completed.add(-1);
    }
    changeState({.buffering = true});
    m_sinks.buffering.add(true);
}

void Player::onEndFile(const PlayerEvent& event) {
    if (isOfAStoppedLoad(event)) return;
    const int reason = event.reason;
    // A stop, quit or redirect also ends a file but is no completion: it just clears the buffering
    // flag.
    if ((reason == MPV_END_FILE_REASON_EOF || reason == MPV_END_FILE_REASON_ERROR) &&
        m_playRequested) {
        changeState({.playing = false, .completed = true});
        m_sinks.playing.add(false);
        m_sinks.completed.add(reason);
    }
    changeState({.buffering = false});
    m_sinks.buffering.add(false);
}

void Player::onPause(const Value& v) {
    // Until a play is requested, a pause report changes nothing, so loading a file paused leaves
    // the playing flag alone.
    if (!m_playRequested) return;
    const bool playing = !flagSet(v);
    // The report of an unpause can come after the item's end (a file that fails at once): the
    // engine is idle then, and nothing plays until a play starts the item again.
    if (playing && m_state.completed) return;
    changeState({.playing = playing});
    m_sinks.playing.add(playing);
}

void Player::onCoreIdle(const Value& v) {
    if (flagSet(v)) {
        // The first report after m_bufferingOnIdle was cleared cannot raise buffering. Whatever it
        // says, the flag is set at the end, so the next idle report counts.
        if (m_bufferingOnIdle) {
            changeState({.buffering = true});
            m_sinks.buffering.add(true);
        }
    } else {
        changeState({.buffering = false});
        m_sinks.buffering.add(false);
    }
    m_bufferingOnIdle = true;
}

void Player::onBufferingFlag(const Value& v) {
    const bool buffering = flagSet(v);
    changeState({.buffering = buffering});
    m_sinks.buffering.add(buffering);
}

void Player::onCacheTime(const Value& v) {
    if (auto d = durationOf(v)) {
        changeState({.buffer = *d});
        m_sinks.buffer.add(*d);
    }
}

void Player::onTimePos(const Value& v) {
    if (auto d = durationOf(v)) {
        changeState({.position = *d});
        m_sinks.position.add(*d);
    }
}

void Player::onDuration(const Value& v) {
    if (auto d = durationOf(v)) {
        changeState({.duration = *d});
        m_sinks.duration.add(*d);
    }
}

void Player::onVolume(const Value& v) {
    if (!v.isDouble()) return;
    changeState({.volume = v.toDouble()});
    m_sinks.volume.add(v.toDouble());
}

void Player::onSubText(const Value& v) {
    if (!v.isText()) return;
    // Index 0 is the main text and index 1 the secondary; value() gives an empty text where the
    // list is shorter. From {"a", "b"}, a new main text "c" makes {"c", "b"}.
    const QStringList subtitle{v.toText(), m_state.subtitle.value(1)};
    changeState({.subtitle = subtitle});
    m_sinks.subtitle.add(subtitle);
}

void Player::onSecondarySubText(const Value& v) {
    if (!v.isText()) return;
    const QStringList subtitle{m_state.subtitle.value(0), v.toText()};
    changeState({.subtitle = subtitle});
    m_sinks.subtitle.add(subtitle);
}

void Player::onPlaylist(const Value& v) {
    if (auto playlist = convertPlaylist(v)) {
        changeState({.playlist = *playlist});
        m_sinks.playlist.add(*playlist);
    }
}

void Player::onTrackList(const Value& v) {
    auto list = convertTrackList(v, m_state.track);
    if (!list) return;
    // When the list has no selected entry, the earlier selection stays in the state and its stream
    // is silent; the tracks themselves are passed on in either case.
    if (list->anySelected) {
        changeState({.track = list->selected});
        m_sinks.track.add(list->selected);
    }
    changeState({.tracks = list->tracks});
    m_sinks.tracks.add(list->tracks);
}

void Player::onAudioParams(const Value& v) {
    if (auto params = convertAudioParams(v)) {
        changeState({.audioParams = *params});
        m_sinks.audioParams.add(*params);
    }
}

void Player::onVideoOutParams(const Value& v) {
    auto params = convertVideoParams(v);  // throws on a value of the wrong type: nothing changes
    if (!params) return;
    changeState({.videoParams = *params});
    m_sinks.videoParams.add(*params);
    if (auto size = displayedSize(*params)) {
        changeState({.width = size->first, .height = size->second});
        m_sinks.width.add(size->first);
        m_sinks.height.add(size->second);
    }
}

std::optional<Media> Player::currentMedia() const {
    const auto& playlist = m_state.playlist;
    // An empty playlist is covered as well: index 0 with 0 medias fails the second test.
    if (playlist.index < 0 || playlist.index >= std::int64_t(playlist.medias.size()))
        return std::nullopt;
    return playlist.medias[size_t(playlist.index)];
}

void Player::onAudioBitrate(const Value& v) {
    if (!v.isDouble()) return;
    const auto media = currentMedia();
    if (!media) {
        PlayerState s = m_state;
        s.audioBitrate.reset();
        m_state = s;
        m_sinks.audioBitrate.add(std::nullopt);
        return;
    }
    if (isLocalOggOrFlac(media->uri())) return;  // its computed rate stands
    // Just the first reported rate of an address is offered to the cache: with 128000 cached, a
    // later report of 131000 publishes 128000 again. The dereference below relies on this store.
    if (!cachedLocalAudioBitrate(media->uri())) cacheLocalAudioBitrate(media->uri(), v.toDouble());
    const double rate = *cachedLocalAudioBitrate(media->uri());
    changeState({.audioBitrate = rate});
    m_sinks.audioBitrate.add(rate);
}

QCoro::Task<> Player::updateLocalBitrate() {
    const auto media = currentMedia();
    if (!media || !isLocalOggOrFlac(media->uri())) co_return;
    const QString uri = media->uri();
    if (!cachedLocalAudioBitrate(uri)) {
        const double rate = co_await computeLocalAudioBitrate(uri, m_state.duration);
        // Looked up again, because the cache may have been filled while the computation was
        // awaited; the first stored rate wins.
        if (!cachedLocalAudioBitrate(uri)) cacheLocalAudioBitrate(uri, rate);
    }
    if (auto rate = cachedLocalAudioBitrate(uri)) {
        changeState({.audioBitrate = *rate});
        m_sinks.audioBitrate.add(*rate);
    }
}

void Player::onAudioDevice(const Value& v) {
    if (auto device = convertAudioDevice(v)) {
        changeState({.audioDevice = *device});
        m_sinks.audioDevice.add(*device);
    }
}

void Player::onCurrentAudioOutput(const Value& v) {
    // m_toldNoSoundDevice limits the warning to one. A report without text is read as an empty
    // name, which is not the null output, so it gives no warning.
    if (m_toldNoSoundDevice || !playsWithoutSoundDevice(m_audioOutputs, v.textOr(QString())))
        return;
    m_toldNoSoundDevice = true;
    base::logWarning(QStringLiteral("Player: no sound device opened (asked for %1); "
                                    "playing on without sound")
                         .arg(m_audioOutputs));
}

void Player::onAudioDeviceList(const Value& v) {
    if (auto devices = convertAudioDeviceList(v)) {
        changeState({.audioDevices = *devices});
        m_sinks.audioDevices.add(*devices);
    }
}

void Player::onLogMessage(const PlayerEvent& event) {
    PlayerLog line{event.prefix.trimmed(), event.level.trimmed(), event.text.trimmed()};
    // Runs before the check for closed streams, so the app log still gets the engine's lines once
    // those are closed.
    base::logEngineMessage(appLogLevelOfEngineMessage(line.level, line.prefix, line.text),
                           line.prefix + QStringLiteral(": ") + line.text);
    if (m_sinks.log.isClosed()) return;
    m_sinks.log.add(line);
    // The line must have level "error" and come from a listed module, or from ffmpeg with text
    // that begins with "tcp:". An ffmpeg error that begins with "http:" reaches the log stream but
    // not the error stream.
    if (line.level == QLatin1String("error") &&
        (isErrorPrefix(line.prefix) ||
         (line.prefix == QLatin1String("ffmpeg") && line.text.startsWith(QLatin1String("tcp:"))))) {
        m_sinks.error.add(line.text);
    }
}

void Player::reportEngineError(int code) {
    if (code >= 0 || m_sinks.error.isClosed() || !m_bindings) return;
    m_sinks.error.add(m_bindings->errorString(code));
}

QCoro::Task<> Player::runHooks(const std::vector<Hook>& hooks) {
    const auto copy = hooks;  // a callback may add hooks while they run
    for (const auto& hook : copy) {
        try {
            // Awaited one after another, so the engine's hook is held until the last callback is
            // done. A failing callback does not keep the later ones from running.
            co_await hook();
        } catch (...) {
            base::DebugLine() << "Player hook callback failed:" << base::describeCurrentException();
        }
    }
}

// Runs within the load hook, when "path" already names the file but the engine has not opened it,
// so the headers are in force for its first request. Media without headers leave the property as
// it is. A header X with the value 1 becomes "X: 1".
void Player::applyRequestHeaders() {
    try {
        if (!m_handle) return;  // event delivery already stopped: the engine is going away
        const auto path = m_bindings->getPropertyString(m_handle, QStringLiteral("path"));
        if (!path) return;
        const Media media = initMedia(*path);
        if (!media.httpHeaders()) return;
        QStringList items;
        for (const auto& [name, value] : *media.httpHeaders())
            items << name + QStringLiteral(": ") + value.textOr(QString());
        m_bindings->setPropertyTextList(m_handle, QStringLiteral("http-header-fields"), items);
    } catch (...) {
        base::DebugLine() << "Player: request headers not set:" << base::describeCurrentException();
    }
}

QCoro::Task<> Player::onHook(const PlayerEvent& event) {
    const bool load = event.hookName == QLatin1String("on_load");
    const bool unload = event.hookName == QLatin1String("on_unload");
    if (!load && !unload) co_return;
    co_await runHooks(load ? m_onLoadHooks : m_onUnloadHooks);
    try {
        if (load) {
            applyRequestHeaders();
        } else if (m_handle) {
            // An empty list (libmpv rejects an empty node), so no header outlives its file.
            m_bindings->setPropertyTextList(m_handle, QStringLiteral("http-header-fields"), {});
        }
    } catch (...) {
        base::DebugLine() << "Player: request headers not cleared:"
                          << base::describeCurrentException();
    }
    // The engine waits at the hook until it is continued by id, so this stands outside the try
    // block: a failure to set headers must not stall playback. The handle is tested again, since
    // it may have gone while the callbacks ran.
    if (m_handle) m_bindings->hookContinue(m_handle, event.hookId);
}

}  // namespace quenlo::player
