/*
 * Drives one libmpv engine per player, from start-up through commands to destruction. create()
 * starts the engine in the background; public commands then queue on the lock shared by all
 * players and run a body that passes commandGuard(), updates m_state and the sinks, and calls the
 * engine. Bodies call one another directly because the lock is already held. Engine events come
 * back through PlayerEventPort, which holds the player weakly. Disposal silences the engine,
 * closes the streams and hands the engine handle to a detached task that destroys it when event
 * handling is idle.
 */
#include "player/player.h"

#include "base/app_log.h"
#include "base/process_memory.h"
#include "platform/platform_kind.h"
#include "player/async_lock.h"
#include "player/media_paths.h"
#include "player/mpv_bindings.h"
#include "player/player_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <limits>
#include <stdexcept>

namespace quenlo::player {

using platform::PlatformKind;

namespace {

const QString kAlreadyDisposed = QStringLiteral("Already disposed.");

// Duration counts are taken as microseconds; seekBody() relies on this when it divides by 1000 to
// get milliseconds.
std::int64_t microsecondsOf(Duration d) {
    return d.count();
}

std::atomic<int> g_livePlayers{0};
// Follows overlapping steps: a single dispose makes this 1, destroyWhenIdle() raises it to 2, the
// return of dispose() lowers it to 1, and the end of the engine brings it to 0.
std::atomic<int> g_disposalsInFlight{0};

// Counts one step of a disposal (the dispose itself, the engine's destruction) while it lives; the
// second starts before the first ends, so a disposal counts until its engine is gone.
class DisposalStep {
public:
    DisposalStep() { ++g_disposalsInFlight; }
    ~DisposalStep() { --g_disposalsInFlight; }
    DisposalStep(const DisposalStep&) = delete;
    DisposalStep& operator=(const DisposalStep&) = delete;
};

}  // namespace

int Player::liveCount() {
    return g_livePlayers.load();
}

int Player::disposalsInFlight() {
    return g_disposalsInFlight.load();
}

Player::Player(PlayerConfig config, const QString& libraryPath)
    : PlatformPlayer(std::move(config)) {
    // Counted before anything can fail. Library errors are caught below, so construction still
    // succeeds and the destructor's decrement matches this increment.
    ++g_livePlayers;
    try {
        if (libraryPath.isEmpty()) throw std::runtime_error("No libmpv file was located.");
        m_bindings = std::make_shared<MpvBindings>(libraryPath);
    } catch (const std::exception& error) {
        // Kept for later: createMpvHandle() throws this text when m_bindings is null, which turns
        // it into the recorded start-up failure that commands report.
        m_bindingsError = QString::fromUtf8(error.what());
    }
}

std::shared_ptr<Player> Player::create(PlayerConfig config, QString libraryPath) {
    // The start cannot run from the constructor, because initializePlayerEngine() calls
    // shared_from_this(), which needs a shared pointer that already owns the player.
    std::shared_ptr<Player> player(new Player(std::move(config), libraryPath));
    player->initializePlayerEngine();  // runs on by itself; holds the player until it is done
    return player;
}

Player::~Player() {
    // A player dropped without dispose still owns its engine; nothing can be handling its events
    // now, since handling holds the player.
    if (auto* handle = std::exchange(m_handle, nullptr)) {
        // Event delivery is cut off before the handle is destroyed, so the port does not go on
        // using a dead handle.
        PlayerEventPort::instance().release(handle);
        m_bindings->terminateDestroy(handle);
    }
    --g_livePlayers;
}

std::vector<std::pair<QString, QString>> Player::engineProperties(const PlayerConfig& c) {
    const QString subs = c.subtitleRendering ? QStringLiteral("yes") : QStringLiteral("no");
    const QString bytes = QString::number(c.bufferSize);
    std::vector<std::pair<QString, QString>> p = {
        {"idle", "yes"},
        {"pause", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
    };
    // On Android the configured audio outputs are not used. A device, or anything above API level
    // 25, gets opensles; an emulator at 25 or lower gets null. So an emulator at level 30 takes
    // the first branch and one at level 25 the second.
    if (platform::currentPlatformKind() == PlatformKind::Android) {
        if (isAndroidDevice() || androidApiLevel() > 25) {
            p.push_back({"ao", "opensles"});
        } else if (isAndroidEmulator()) {
            p.push_back({"ao", "null"});
        }
    } else if (!c.audioOutputs.isEmpty()) {
        // With no outputs configured the property is left out, and the engine keeps its own
        // choice.
        p.push_back({"ao", c.audioOutputs});
    }
    // In demuxer-lavf-o the brackets keep the whitelist's commas from being read as separators
    // between options: http and tcp become protocol_whitelist=[http,tcp], one value.
    const std::vector<std::pair<QString, QString>> rest = {
        {"log-level", "yes"},
        {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"title", c.title},
        {"demuxer-max-bytes", bytes},
        {"demuxer-max-back-bytes", bytes},
        {"vo", c.vo},
        {"demuxer-lavf-o",
         "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,protocol_whitelist=[" +
             c.protocolWhitelist.join(QLatin1Char(',')) + "]"},
        {"sub-ass", subs},
        {"sub-visibility", subs},
        {"secondary-sub-visibility", subs},
        {"af", "scaletempo2=max-speed=8"},
    };
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

QCoro::Task<> Player::initializePlayerEngine() {
    // create() does not await this task, so the coroutine holds its own reference; without it the
    // player could be destroyed while the start is suspended.
    auto self = shared_from_this();
    // Taken at creation, so commands issued afterwards queue behind the start, and engines of
    // several players start one at a time.
    auto guard = co_await playerLock().lock();
    try {
        // These go in before mpv_initialize, unlike engineProperties(), which is applied
        // afterwards. Video starts deselected until a track is chosen.
        std::vector<std::pair<QString, QString>> startOptions = {{"vid", "no"}};
        if (platform::currentPlatformKind() == PlatformKind::Android &&
            m_config.subtitleRendering && m_config.subtitleFont) {
            try {
                const QString font = co_await resolveAssetFilePath(
                    QString::fromLatin1(kAssetBundleFolder) + '/' + *m_config.subtitleFont);
                if (!font.isEmpty()) {
                    const QString folder = QFileInfo(font).absolutePath();
                    const QString target = folder + QStringLiteral("/subfont.ttf");
                    // libmpv looks for a fallback font named subfont.ttf in its configuration
                    // folder, hence the copy beside the asset and the config-dir option below. An
                    // existing copy is kept as it is.
                    if (!QFileInfo::exists(target)) QFile::copy(font, target);
                    startOptions.push_back({"config", "yes"});
                    startOptions.push_back({"config-dir", folder});
                    base::DebugLine() << font << folder;
                }
            } catch (...) {
                // A missing font is not fatal; the engine start goes on without the two config
                // options.
                base::DebugLine() << "Player: subtitle font not installed:"
                                  << base::describeCurrentException();
            }
        }
        m_handle = createMpvHandle(startOptions);
        for (const auto& [name, value] : engineProperties(m_config)) {
            m_bindings->setPropertyString(m_handle, name, value);
            // Remembers the outputs actually requested, which on Android are not the configured
            // ones.
            if (name == QLatin1String("ao")) m_audioOutputs = value;
        }
        // The table ends at an entry whose name is null. All entries share reply id 0, so a report
        // has to be told apart by its property name.
        for (const ObservedProperty* p = kObservedProperties; p->name; ++p)
            m_bindings->observeProperty(m_handle, 0, QString::fromLatin1(p->name), p->format);
        m_bindings->requestLogMessages(m_handle, engineLogLevelName(m_config.logLevel));
        // libmpv holds a file at a hook until the hook is continued, so event handling must answer
        // both of these or loading and unloading stall.
        m_bindings->hookAdd(m_handle, 0, QStringLiteral("on_load"), 0);
        m_bindings->hookAdd(m_handle, 0, QStringLiteral("on_unload"), 0);
        // Marks only that the handle exists and is set up. m_ready is not completed here, so
        // commands still wait for the engine to report.
        m_initialization.complete();
    } catch (...) {
        // Recorded so that every command fails at once instead of waiting for a readiness that
        // cannot come.
        const QString why = base::describeCurrentException();
        base::logError(QStringLiteral("Player engine failed to start: ") + why);
        // Both completions must fail: handle() waits on this one, commandGuard() on m_ready.
        m_initialization.fail(why);
        m_ready.fail(why);
    }
}

mpv_handle* Player::createMpvHandle(const std::vector<std::pair<QString, QString>>& startOptions) {
    if (!m_bindings) throw std::runtime_error(m_bindingsError.toStdString());
    if (!PlayerEventPort::available(*m_bindings))
        throw std::runtime_error("package:murvo_player_event shared library not loaded.");
    mpv_handle* handle = m_bindings->create();
    if (!handle) {
        throw std::runtime_error(
            "mpv_create failed (libmpv needs LC_NUMERIC to be \"C\" and enough memory).");
    }
    // Options such as config-dir take effect only when set before initialization.
    for (const auto& [name, value] : startOptions) m_bindings->setOptionString(handle, name, value);
    if (const int status = m_bindings->initialize(handle); status < 0) {
        const QString why = m_bindings->errorString(status);
        // m_handle is not assigned until this function returns, so nothing else would destroy the
        // handle on this path.
        m_bindings->terminateDestroy(handle);
        throw std::runtime_error(("mpv_initialize failed: " + why).toStdString());
    }
    // A strong reference in the callback would let the port keep the player alive, and ~Player(),
    // which releases the handle, would not run for a player dropped without dispose.
    std::weak_ptr<Player> weak = weak_from_this();
    PlayerEventPort::instance().registerHandle(
        m_bindings, handle, [weak](PlayerEvent event) { return deliver(weak, std::move(event)); });
    return handle;
}

// The locked pointer lives in this coroutine's frame, so the player outlasts the handling of the
// event even if its last outside owner lets go meanwhile. Events for a player already gone are
// dropped.
QCoro::Task<> Player::deliver(std::weak_ptr<Player> weak, PlayerEvent event) {
    auto player = weak.lock();
    if (!player) co_return;
    co_await player->handlePlayerEvent(std::move(event));
}

QCoro::Task<> Player::commandGuard() {
    if (m_disposed) throw PlayerStateError(kAlreadyDisposed);
    // Checked before waiting so a failed start is reported at once, and again after the wait
    // because the start may fail in between.
    if (auto failure = m_ready.failure()) throw PlayerStateError(*failure);
    co_await m_ready.wait();
    if (auto failure = m_ready.failure()) throw PlayerStateError(*failure);
    if (m_videoOutputExpected) {
        // A timeout marks the output as ready, so the full wait of 5000 ms is paid by one command
        // and not by each later one.
        if (!co_await m_videoOutputReady.waitAtMost(kVideoOutputWait)) {
            base::DebugLine() << "Player: no video output reported in time; going on without it.";
            m_videoOutputReady.complete();
        }
    } else {
        // Gives the event loop a turn, so work already queued can run before the command touches
        // the engine.
        co_await YieldToEventLoop{};
    }
    // Repeated because the waits above suspend. setProperty() and setListProperty() come here
    // without the lock, so a dispose can finish meanwhile.
    if (m_disposed) throw PlayerStateError(kAlreadyDisposed);
}

// Callers ask again after a co_await instead of keeping the pointer, since releaseEngine() clears
// m_handle. The error prefers the recorded start-up failure over the general text.
mpv_handle* Player::engine() const {
    if (!m_handle)
        throw PlayerStateError(
            m_ready.failure().value_or(QStringLiteral("The player engine is not available.")));
    return m_handle;
}

// An empty result equals neither true nor false, so callers that write == true or == false do
// nothing when the flag is unknown.
std::optional<bool> Player::engineFlag(const char* name) {
    return m_bindings->getPropertyFlag(engine(), QString::fromLatin1(name));
}

// Commands through the lock.

QCoro::Task<> Player::open(Media media, FileOptions options) {
    // The guard lives in the coroutine frame and holds the lock until the body has finished,
    // suspensions included. A body must not call a public command: that would wait for the lock
    // its own caller holds.
    auto guard = co_await playerLock().lock();
    co_await openBody(std::move(media), std::move(options));
}

QCoro::Task<> Player::play() {
    auto guard = co_await playerLock().lock();
    co_await playBody();
}

QCoro::Task<> Player::pause() {
    auto guard = co_await playerLock().lock();
    co_await pauseBody();
}

QCoro::Task<> Player::seek(Duration position) {
    auto guard = co_await playerLock().lock();
    co_await seekBody(position);
}

QCoro::Task<> Player::rate(double value) {
    auto guard = co_await playerLock().lock();
    co_await commandGuard();
    // Tested after the guard, so a disposed or failed player reports that first. Zero is refused
    // too, and nothing has been published or sent by then.
    if (value <= 0.0)
        throw PlayerArgumentError(QStringLiteral("rate"), value,
                                  QStringLiteral("Must be greater than 0.0"));
    changeState({.rate = value});
    m_sinks.rate.add(value);
    m_bindings->setPropertyDouble(engine(), QStringLiteral("speed"), value);
}

QCoro::Task<> Player::volume(double value) {
    auto guard = co_await playerLock().lock();
    co_await commandGuard();
    // Setting a volume also unmutes; an unknown mute flag counts as not muted, since cycling it
    // could mute the sound.
    if (engineFlag("mute").value_or(false))
        m_bindings->commandString(engine(), QStringLiteral("cycle mute"));
    // Unlike rate(), this leaves m_state and the sinks alone; the new volume is left to the
    // engine's own report.
    m_bindings->setPropertyDouble(engine(), QStringLiteral("volume"), value);
}

QCoro::Task<> Player::setSubtitleTrack(SubtitleTrack track) {
    auto guard = co_await playerLock().lock();
    co_await setSubtitleTrackBody(std::move(track));
}

QCoro::Task<> Player::setAudioTrack(AudioTrack track) {
    auto guard = co_await playerLock().lock();
    co_await setAudioTrackBody(std::move(track));
}

QCoro::Task<> Player::setVideoTrack(VideoTrack track) {
    auto guard = co_await playerLock().lock();
    co_await setVideoTrackBody(std::move(track));
}

QCoro::Task<> Player::setOption(QString name, QString value) {
    auto guard = co_await playerLock().lock();
    // Skips commandGuard(), so an option can be set before the engine reports ready. The lock
    // still places this after the start.
    if (m_disposed) throw PlayerStateError(kAlreadyDisposed);
    mpv_handle* handle = engine();  // fails when the engine never started
    m_bindings->setOptionString(handle, name, value);
    if (name == QLatin1String("ao")) m_audioOutputs = value;
}

QCoro::Task<> Player::setProperty(QString name, QString value) {
    co_await commandGuard();
    m_bindings->setPropertyString(engine(), name, value);
}

QCoro::Task<> Player::setListProperty(QString name, QStringList entries) {
    co_await commandGuard();
    mpv_handle* handle = engine();
    // change-list takes each entry as one argument, so no separator of the text form applies.
    m_bindings->command(handle, {QStringLiteral("change-list"), name, QStringLiteral("clr"), {}});
    // Appending after the clear keeps the given order, and an empty list leaves the option empty.
    for (const QString& entry : entries)
        m_bindings->command(handle,
                            {QStringLiteral("change-list"), name, QStringLiteral("append"), entry});
}

QCoro::Task<> Player::stop() {
    auto guard = co_await playerLock().lock();
    // False means no new item follows, so an empty playlist is published as well.
    co_await stopBody(false);
}

QCoro::Task<> Player::dispose() {
    // Created before the lock is requested, so a disposal still queued behind other commands is
    // already counted.
    const DisposalStep step;
    auto guard = co_await playerLock().lock();
    co_await disposeBody();
}

QCoro::Task<mpv_handle*> Player::handle() {
    co_await m_initialization.wait();
    co_return m_handle;
}

// Bodies.

QCoro::Task<> Player::openBody(Media media, FileOptions options) {
    co_await commandGuard();
    m_currentMedias = {media};
    // Runs first so that the playlist is empty, and old reports are shut out, before anything is
    // loaded.
    co_await stopBody(true);
    // The new item loads paused; callers start it with play.
    if (engineFlag("pause") == false)
        m_bindings->commandString(engine(), QStringLiteral("cycle pause"));
    QStringList perFile;
    // Builds the option argument of loadfile: start with 10 and sid with 2 become start=10,sid=2.
    // With no options the argument is left out.
    for (const auto& [name, value] : options) perFile << name + QLatin1Char('=') + value;
    for (const auto& m : m_currentMedias) {
        // Append only queues the entry; playback is pointed at it by the last line of this body.
        QStringList words{QStringLiteral("loadfile"), m.uri(), QStringLiteral("append")};
        if (!perFile.isEmpty()) words << perFile.join(QLatin1Char(','));
        m_bindings->command(engine(), words);
    }
    // The playlist was cleared, so the first entry is the first one loaded here. A library that
    // cannot say lets every start and end count, as before entries had numbers.
    const auto first = m_bindings->getPropertyString(engine(), QStringLiteral("playlist/0/id"));
    bool known = false;
    const std::int64_t id = first ? first->toLongLong(&known) : 0;
    // If the first entry has id 7, reports for entries 5 and 6 belong to stopped loads. An id that
    // is absent or not a number gives 0.
    m_firstCurrentEntry = known ? id : 0;
    // Comes last, so the file starts when m_firstCurrentEntry already tells its events from those
    // of the stopped one.
    m_bindings->setPropertyInt64(engine(), QStringLiteral("playlist-pos"), 0);
}

QCoro::Task<> Player::playBody() {
    co_await commandGuard();
    changeState({.playing = true});
    m_sinks.playing.add(true);
    // Skipped when the engine is already running, because playOrPause() toggles and would pause
    // it.
    if (engineFlag("pause") == true) co_await playOrPause(true);
}

QCoro::Task<> Player::pauseBody() {
    co_await commandGuard();
    changeState({.playing = false});
    m_sinks.playing.add(false);
    // Only pauses: a finished item is not replayed by a pause.
    if (engineFlag("pause") == false) co_await playOrPause(false);
}

QCoro::Task<> Player::playOrPause(bool allowReplay) {
    co_await commandGuard();
    m_playRequested = true;
    m_bufferingOnIdle = false;
    // Replay of a finished item: the seek also clears completed, and selecting entry 0 makes the
    // engine play it again.
    if (allowReplay && m_state.completed) {
        co_await seekBody(Duration{0});
        m_bindings->setPropertyInt64(engine(), QStringLiteral("playlist-pos"), 0);
    }
    // A toggle, not a set: playBody() and pauseBody() check the pause flag first, and any new
    // caller must do the same.
    m_bindings->commandString(engine(), QStringLiteral("cycle pause"));
}

QCoro::Task<> Player::seekBody(Duration position) {
    co_await commandGuard();
    // Precision is cut to milliseconds: 12345678 microseconds become 12345 ms, then 12.345, sent
    // as "seek 12.3450 absolute+keyframes". QString::number writes a decimal point in any locale.
    // Playback lands on a keyframe, so the position reached can differ from the one asked for.
    const std::int64_t ms = microsecondsOf(position) / 1000;
    const QString seconds = QString::number(double(ms) / 1000.0, 'f', 4);
    m_bindings->commandString(
        engine(), QStringLiteral("seek ") + seconds + QStringLiteral(" absolute+keyframes"));
    changeState({.completed = false});
    m_sinks.completed.add(-1);
}

template <TrackKind Kind>
void Player::applyTrack(Track<Kind> track) {
    // Indexed by the numeric value of TrackKind, so the entries must stay in the enum's order of
    // video, audio, subtitle.
    static constexpr const char* kProperty[] = {"vid", "aid", "sid"};
    m_bindings->setPropertyString(engine(), QString::fromLatin1(kProperty[int(Kind)]), track.id);
    // The same order applies to the arguments of copySelectedTracks(); std::nullopt stands in the
    // places of tracks not being set.
    SelectedTracks selected;
    if constexpr (Kind == TrackKind::Video) selected = copySelectedTracks(m_state.track, track);
    if constexpr (Kind == TrackKind::Audio)
        selected = copySelectedTracks(m_state.track, std::nullopt, track);
    if constexpr (Kind == TrackKind::Subtitle)
        selected = copySelectedTracks(m_state.track, std::nullopt, std::nullopt, track);
    changeState({.track = selected});
    m_sinks.track.add(selected);
}

QCoro::Task<> Player::setSubtitleTrackBody(SubtitleTrack track) {
    co_await commandGuard();
    const QStringList cleared{QString(), QString()};
    // Both subtitle lines are emptied before the switch, so text of the previous track does not
    // linger until the new one reports.
    changeState({.subtitle = cleared});
    m_sinks.subtitle.add(cleared);
    applyTrack(std::move(track));
}

QCoro::Task<> Player::setAudioTrackBody(AudioTrack track) {
    co_await commandGuard();
    applyTrack(std::move(track));
}

QCoro::Task<> Player::setVideoTrackBody(VideoTrack track) {
    co_await commandGuard();
    applyTrack(std::move(track));
}

QCoro::Task<> Player::stopBody(bool fromOpen) {
    co_await commandGuard();
    m_playRequested = false;
    m_bufferingOnIdle = false;
    // Until a load names its first entry, every start and end still to come is of a stopped one.
    m_firstCurrentEntry = std::numeric_limits<std::int64_t>::max();
    // Reports about the file are ignored until a current entry starts, so late ones cannot
    // overwrite the reset below.
    m_currentFileStarted = false;
    // The playlist must end up empty, since openBody() takes entry 0 to be the first one it
    // appends.
    for (const char* command : {"stop", "playlist-clear", "playlist-play-index none"})
        m_bindings->commandString(engine(), QString::fromLatin1(command));

    PlayerState reset = defaultPlayerState();
    // Volume, rate and audio devices belong to the engine, not to the file, so they survive the
    // reset and are not published again below.
    reset.volume = m_state.volume;
    reset.rate = m_state.rate;
    reset.audioDevice = m_state.audioDevice;
    reset.audioDevices = m_state.audioDevices;
    m_state = reset;

    // An open leaves out the empty playlist, since its new entries follow at once.
    if (!fromOpen) m_sinks.playlist.add(MediaPlaylist{});
    // Published after m_state is replaced, so a listener that reads state() in response sees the
    // reset values.
    m_sinks.playing.add(false);
    m_sinks.completed.add(-1);
    m_sinks.position.add(Duration{0});
    m_sinks.duration.add(Duration{0});
    m_sinks.buffering.add(false);
    m_sinks.buffer.add(Duration{0});
    m_sinks.audioParams.add(AudioParams{});
    m_sinks.videoParams.add(VideoParams{});
    m_sinks.audioBitrate.add(std::nullopt);
    m_sinks.track.add(SelectedTracks{});
    m_sinks.tracks.add(Tracks{});
    m_sinks.width.add(std::nullopt);
    m_sinks.height.add(std::nullopt);
    m_sinks.subtitle.add(QStringList{QString(), QString()});
}

QCoro::Task<> Player::disposeBody() {
    if (m_disposed) throw PlayerStateError(kAlreadyDisposed);
    // The engine is silenced only when it is up; a player whose engine never started (or has not
    // reported yet) is disposed without waiting for it.
    // A failure while silencing it never keeps the streams open or the engine alive.
    if (m_ready.succeeded() && m_handle) {
        try {
            // These bodies pass commandGuard(), so they must run before m_disposed is set. The
            // first failure skips the rest, and disposal continues.
            co_await pauseBody();
            co_await setVideoTrackBody(VideoTrack::noTrack());
            co_await setAudioTrackBody(AudioTrack::noTrack());
            co_await setSubtitleTrackBody(SubtitleTrack::noTrack());
        } catch (...) {
            base::logError(QStringLiteral("Player not silenced before dispose: ") +
                           base::describeCurrentException());
        }
    }
    // Set before the next suspension, so a command that resumes while the streams close is
    // refused.
    m_disposed = true;
    // The callbacks run while m_handle is still valid, so whatever they tear down can still reach
    // the engine; it is released only afterwards.
    co_await closePlayerStreams();
    releaseEngine();
}

void Player::releaseEngine() {
    // Clearing the member first makes engine() refuse from here on and leaves ~Player() nothing to
    // destroy a second time.
    mpv_handle* handle = std::exchange(m_handle, nullptr);
    if (!handle) {
        // With no engine there is nothing to wait for, and those awaiting engineDestroyed() must
        // still resume.
        m_engineDestroyed.complete();
        return;
    }
    Completion idle = PlayerEventPort::instance().release(handle);
    // Not awaited, so dispose() can return before the engine is gone; engineDestroyed() tells when
    // that is.
    destroyWhenIdle(m_bindings, handle, idle, m_engineDestroyed);
}

// Static and given its own copies, because the player may be destroyed while this waits. The
// shared bindings keep the library's functions available for the final call.
QCoro::Task<> Player::destroyWhenIdle(std::shared_ptr<MpvBindings> bindings, mpv_handle* handle,
                                      Completion idle, Completion destroyed) {
    {
        // Counted down before those waiting for the destruction resume.
        const DisposalStep step;
        // Destroying the handle while an event is still being handled would pull the engine from
        // under that handler.
        co_await idle.wait();
        try {
            bindings->terminateDestroy(handle);
        } catch (...) {
            base::logError(QStringLiteral("Player engine not destroyed: ") +
                           base::describeCurrentException());
        }
    }
    // The engine's buffers (demuxer cache, decoded frames, its threads' arenas) are free now.
    base::returnFreedMemory();
    // Reached after a logged failure too, so waiters are not left hanging.
    destroyed.complete();
}

}  // namespace quenlo::player
