/*
 * Publishes the audio session as an MPRIS player and turns D-Bus calls into session requests. The
 * session's updates replace the stored state and item, and announce() then tells the desktop which
 * properties changed. Both that signal and direct property reads go through the player adaptor to
 * the same getters, so they agree. Requests travel the other way without touching the stored
 * state: what the bus shows changes when the session forwards its next update. configure() must
 * succeed before anything is announced.
 */
#include "platform/mpris_media_controls.h"

#include "base/app_log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace quenlo::platform {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Reported and extrapolated positions differ a little through timing; up to one second apart does
// not count as a seek.
constexpr qlonglong kSeekTolerance = 1000000;  // microseconds
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// MPRIS loop statuses by repeat mode.
struct LoopName {
    AudioRepeatMode mode;
    const char* name;
};
// The order matters for requestLoopStatus(), which takes the first match: "Playlist" from the bus
// selects All, while both All and Group are shown as "Playlist".
constexpr LoopName kLoopNames[] = {
    {AudioRepeatMode::None, "None"},
    {AudioRepeatMode::One, "Track"},
    {AudioRepeatMode::All, "Playlist"},
    {AudioRepeatMode::Group, "Playlist"},
};

// Runs a session request without waiting; its failures are logged by the session.
void request(AudioSession* session, std::function<QCoro::Task<>(AudioSession&)> call) {
    if (!session) return;
    // Session and call are parameters because the coroutine frame keeps its own copies of them;
    // captures would be gone with the temporary closure once the coroutine suspends. The task is
    // dropped, and the work goes on without it.
    [](AudioSession* s, std::function<QCoro::Task<>(AudioSession&)> c) -> QCoro::Task<> {
        co_await c(*s);
    }(session, std::move(call));
}

}  // namespace

MprisMediaControls::MprisMediaControls(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {
    // The adaptors are children of this object, which deletes them. They must exist before
    // registerObject() exports them, and announce() finds the player among the children.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisMediaControls::~MprisMediaControls() {
    // The service name is set only once configure() has fully succeeded, so without it there is
    // nothing to take back.
    if (m_serviceName.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    bus.unregisterService(m_serviceName);
}

QCoro::Task<> MprisMediaControls::configure(const AudioServiceConfig&, AudioSession& session) {
    m_session = &session;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw std::runtime_error("No session bus: " + bus.lastError().message().toStdString());
    // The object is registered before the name, so a client that sees the name appear already
    // finds the player behind it.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        throw std::runtime_error("The MPRIS object could not be registered.");
    const QString base = QStringLiteral("org.mpris.MediaPlayer2.") + m_name;
    // With the name "quenlo" and process id 4321, the second try is
    // org.mpris.MediaPlayer2.quenlo.instance4321.
    for (const QString& candidate :
         {base, base + QStringLiteral(".instance") +
                    QString::number(QCoreApplication::applicationPid())}) {
        if (bus.registerService(candidate)) {
            m_serviceName = candidate;
            co_return;
        }
    }
    // Without a name the object is withdrawn too; m_serviceName stays empty, which keeps
    // announce() and the destructor idle.
    bus.unregisterObject(kObjectPath);
    throw std::runtime_error(("The bus name " + base + " could not be had.").toStdString());
}

QCoro::Task<> MprisMediaControls::updateMediaControls(const AudioPlaybackState& state) {
    // A position away from where playback would have got to by now is a seek.
    const qlonglong expected = position();
    m_state = state;
    // Uses m_active from before this update, so the first state after a stop is not reported as a
    // seek.
    const bool seeked = m_active && std::abs(state.position.count() - expected) > kSeekTolerance;
    // An idle state without controls does not activate the player, but does not deactivate it
    // either; stopService() does that.
    if (state.processingState != AudioProcessingState::Idle || !state.controls.empty())
        m_active = true;
    announce({"PlaybackStatus", "LoopStatus", "Shuffle", "Rate", "CanGoNext", "CanGoPrevious",
              "CanPlay", "CanPause", "CanSeek"});
    // Position is absent from the announced names; clients extrapolate it themselves and learn of
    // jumps through Seeked.
    if (seeked) {
        if (auto* player = findChild<MprisPlayerAdaptor*>()) emit player->Seeked(position());
    }
    co_return;
}

QCoro::Task<> MprisMediaControls::updateMediaMetadata(const AudioMediaItem& item) {
    // The number changes with the item's id alone, so refreshed details of the same item keep
    // their track path. After stopService() there is no item, and even the same id counts as a new
    // track.
    if (!m_item || m_item->id != item.id) ++m_trackNumber;
    m_item = item;
    m_active = true;
    announce({"Metadata", "CanPlay", "CanPause"});
    co_return;
}

// Clears what is shown but keeps the session and the bus name, so requests from the desktop still
// reach the session.
QCoro::Task<> MprisMediaControls::stopService() {
    m_active = false;
    m_item.reset();
    m_state = AudioPlaybackState{};
    announce({"PlaybackStatus", "Metadata", "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause",
              "CanSeek"});
    co_return;
}

QString MprisMediaControls::playbackStatus() const {
    if (!m_active) return QStringLiteral("Stopped");
    if (m_state.playing) return QStringLiteral("Playing");
    return m_state.processingState == AudioProcessingState::Idle ? QStringLiteral("Stopped")
                                                                 : QStringLiteral("Paused");
}

QString MprisMediaControls::loopStatus() const {
    for (const auto& l : kLoopNames)
        if (l.mode == m_state.repeatMode) return QString::fromLatin1(l.name);
    return QStringLiteral("None");
}

bool MprisMediaControls::shuffle() const {
    return m_state.shuffleMode != AudioShuffleMode::None;
}

bool MprisMediaControls::hasControl(MediaAction action) const {
    return std::any_of(m_state.controls.begin(), m_state.controls.end(),
                       [action](const MediaControl& c) { return c.action == action; });
}

// Seeking is looked up among the system actions, not among the buttons that hasControl() searches.
bool MprisMediaControls::canSeek() const {
    return std::find(m_state.systemActions.begin(), m_state.systemActions.end(),
                     MediaAction::Seek) != m_state.systemActions.end();
}

QDBusObjectPath MprisMediaControls::trackPath() const {
    return QDBusObjectPath(QStringLiteral("/org/quenlo/track/%1").arg(m_trackNumber));
}

QVariantMap MprisMediaControls::metadata() const {
    if (!m_item) {
        return {
            {QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    }
    QVariantMap m{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath())},
                  {QStringLiteral("xesam:title"), m_item->title}};
    // MPRIS defines the artist as a list of strings, hence a list even for one name.
    if (m_item->artist) m[QStringLiteral("xesam:artist")] = QStringList{*m_item->artist};
    if (m_item->album) m[QStringLiteral("xesam:album")] = *m_item->album;
    if (m_item->artUri) m[QStringLiteral("mpris:artUrl")] = *m_item->artUri;
    if (m_item->duration) m[QStringLiteral("mpris:length")] = qlonglong(m_item->duration->count());
    return m;
}

// Extrapolates from the last update: 10000000 microseconds, 2000 ms elapsed at speed 1.5 give
// 13000000. A wall clock set back counts as no time elapsed, and a known duration caps the result.
qlonglong MprisMediaControls::position() const {
    qlonglong us = m_state.position.count();
    if (m_state.playing && m_state.updateTime.isValid()) {
        const qint64 elapsedMs = m_state.updateTime.msecsTo(QDateTime::currentDateTimeUtc());
        us += qlonglong(double(std::max<qint64>(elapsedMs, 0)) * 1000.0 * m_state.speed);
    }
    if (m_item && m_item->duration) us = std::min<qlonglong>(us, m_item->duration->count());
    return us;
}

void MprisMediaControls::requestSeekTo(qlonglong target) {
    request(m_session, [target](AudioSession& s) {
        // A target before the start becomes 0: seeking back 10 s from 4 s in goes to the
        // beginning.
        return s.seek(std::chrono::microseconds(std::max<qlonglong>(target, 0)));
    });
}

void MprisMediaControls::requestSetPosition(const QDBusObjectPath& track, qlonglong target) {
    // A position for another track than the current one is stale: MPRIS asks to ignore it.
    if (!m_item || track != trackPath() || target < 0) return;
    requestSeekTo(target);
}

// A status that is not in the table is ignored.
void MprisMediaControls::requestLoopStatus(const QString& status) {
    for (const auto& l : kLoopNames) {
        if (status == QLatin1String(l.name)) {
            const AudioRepeatMode mode = l.mode;
            request(m_session, [mode](AudioSession& s) { return s.setRepeatMode(mode); });
            return;
        }
    }
}

void MprisMediaControls::requestShuffle(bool on) {
    const AudioShuffleMode mode = on ? AudioShuffleMode::All : AudioShuffleMode::None;
    request(m_session, [mode](AudioSession& s) { return s.setShuffleMode(mode); });
}

// Call this after the members have changed, since it reads the current values. Each name must be
// spelled exactly as the adaptor's Q_PROPERTY, because the value is looked up by that name.
void MprisMediaControls::announce(const QStringList& names) {
    if (m_serviceName.isEmpty()) return;
    auto* player = findChild<MprisPlayerAdaptor*>();
    QVariantMap changed;
    for (const QString& name : names) {
        const QByteArray key = name.toLatin1();
        changed.insert(name, player->property(key.constData()));
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties invalidated without a value; it is empty because every
    // name is sent with its value.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MprisPlayerAdaptor::Next() {
    request(m_controls->session(), [](AudioSession& s) { return s.skipToNext(); });
}
void MprisPlayerAdaptor::Previous() {
    request(m_controls->session(), [](AudioSession& s) { return s.skipToPrevious(); });
}
void MprisPlayerAdaptor::Pause() {
    request(m_controls->session(), [](AudioSession& s) { return s.pause(); });
}
void MprisPlayerAdaptor::PlayPause() {
    // Passed on as a click of the media button, without looking at the playing state here.
    request(m_controls->session(),
            [](AudioSession& s) { return s.click(AudioSession::MediaButton::Media); });
}
void MprisPlayerAdaptor::Stop() {
    request(m_controls->session(), [](AudioSession& s) { return s.stop(); });
}
void MprisPlayerAdaptor::Play() {
    request(m_controls->session(), [](AudioSession& s) { return s.play(); });
}
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    m_controls->requestSeekTo(m_controls->position() + offset);
}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    m_controls->requestSetPosition(track, position);
}

}  // namespace quenlo::platform
