/*
 * Plays the videos of a listing in a player page and answers that page over an event channel.
 * startPanPlayback makes the play list and the page; playCurrentPanFile then asks the drive for
 * the file's addresses and posts them with headers, skip lengths and resume position. The page's
 * events come back to onEvent, which replays, retries, moves through the list or saves the
 * position. Starting a file raises m_fileGeneration, and a start that wakes to another number
 * gives up, so a slow answer cannot start the wrong file.
 */
#include "pages/drive/pan_playback.h"

#include "base/app_log.h"
#include "base/json.h"
#include "player/background_audio_handler.h"
#include "player/player_facade.h"
#include "player/video_controller.h"
#include "runtime/site_play.h"
#include "toolkit/navigator.h"

#include <QTimer>

namespace quenlo::pages::drive {

using app::AppEvent;
using app::AppEventName;
using base::Value;
using base::ValueList;
using base::ValueMap;
using runtime::PanFile;

namespace {

constexpr int kVideoType = 10;
constexpr int kMaxRetries = 3;

// The reply's "url" as line name -> address: a single address under "SRC"; a list read as pairs
// of line name and address; only playable addresses are kept.
ValueMap addressesOf(const ValueMap& reply) {
    ValueMap addresses;
    const Value& url = reply.at(QStringLiteral("url"));
    if (url.isText()) {
        if (runtime::isNetworkPlayAddress(url.toText()))
            addresses.insert(QStringLiteral("SRC"), url.toText());
    } else if (url.isList()) {
        const ValueList& list = url.toList();
        // A last item without a partner is skipped: from three items only the first two make a
        // pair.
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            const QString name = list[i].isText() ? list[i].toText() : base::toJsonText(list[i]);
            const QString address =
                list[i + 1].isText() ? list[i + 1].toText() : base::toJsonText(list[i + 1]);
            if (runtime::isNetworkPlayAddress(address)) addresses.insert(name, address);
        }
    }
    return addresses;
}

// The reply's "header" as a map of texts (other values dropped); empty when it is no map.
ValueMap headersOf(const ValueMap& reply) {
    ValueMap headers;
    const Value& header = reply.at(QStringLiteral("header"));
    if (!header.isMap()) return headers;
    for (const auto& [name, value] : header.toMap())
        if (value.isText()) headers.insert(name, value.toText());
    return headers;
}

ValueMap mapOr(const ValueMap& reply, const QString& key) {
    const Value& value = reply.at(key);
    return value.isMap() ? value.toMap() : ValueMap();
}

std::int64_t intItem(const AppEvent& event, int i) {
    return event.item<std::int64_t>(i);
}

}  // namespace

// Replaces all positions. They are emptied first, so a text that is no JSON object leaves none;
// the exception thrown here is caught just below and only logged.
void PanPlayPositions::load(const QString& stored) {
    m_positions = ValueMap();
    try {
        const Value parsed = base::parseJson(stored);
        if (!parsed.isMap())
            throw std::runtime_error("\"pan_vp_progress\" does not hold a JSON object");
        m_positions = parsed.toMap();
    } catch (...) {
        base::logError(QStringLiteral("play positions: ") + base::describeCurrentException());
    }
}

QString PanPlayPositions::toJson() const {
    return base::toJsonText(Value(m_positions));
}

// Joins drive key and path, as in "a###/film.mp4", so the same path on two drives has two
// positions.
QString PanPlayPositions::keyOf(const PanFile& file) {
    return runtime::siteKeyOf(file.site) + QStringLiteral("###") + file.path;
}

// The drive's own entry wins over the older one kept by path alone. An entry that is no integer is
// passed over, and with neither the file starts at 0.
std::int64_t PanPlayPositions::resumeOf(const PanFile& file) const {
    if (const Value* own = m_positions.find(keyOf(file)); own && own->isInt()) return own->toInt();
    // Saved before positions were kept per drive.
    if (const Value* old = m_positions.find(file.path); old && old->isInt()) return old->toInt();
    return 0;
}

void PanPlayPositions::save(const PanFile& file, std::int64_t positionMs) {
    // The older entry of the path goes either way, so it never outlives a newer position.
    m_positions.remove(file.path);
    // A position of 0 is kept as no entry, because resumeOf gives 0 for a missing one anyway.
    if (positionMs != 0)
        m_positions.insert(keyOf(file), positionMs);
    else
        m_positions.remove(keyOf(file));
}

// The usual video configuration without the "file" protocol, so that an address sent by a drive is
// not opened as a local file.
player::PlayerConfig drivePlayerConfig(const player::PlayerAppServices& services) {
    player::PlayerConfig config = player::videoPlayerConfig(services);
    config.protocolWhitelist.removeAll(QStringLiteral("file"));
    return config;
}

PanPlayback::PanPlayback(DriveServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_channel(new app::EventChannel) {
    m_channel->setParent(this);
    // The subscription holds a bare this, so it has to be cancelled before the object goes; the
    // destructor does so through close().
    m_subscription = m_channel->subscribe([this](const AppEvent& event) { onEvent(event); });
}

PanPlayback::~PanPlayback() {
    close();
}

// Holds the channel weakly and gives null once it is closed or deleted, so a player page may keep
// the getter longer than the browser lives.
app::EventChannelGetter PanPlayback::channelGetter() const {
    QPointer<app::EventChannel> channel = m_channel;
    return [channel]() -> app::EventChannel* {
        return channel && !channel->isClosed() ? channel.data() : nullptr;
    };
}

// Runs more than once, from the home page's destructor and again from this object's own. The
// subscription ends first, so closing the channel cannot call back into onEvent.
void PanPlayback::close() {
    m_subscription.cancel();
    if (m_channel) m_channel->close();
}

int PanPlayback::retryCount(int index) const {
    const auto found = m_retryCounts.find(index);
    return found == m_retryCounts.end() ? 0 : found->second;
}

QCoro::Task<void> PanPlayback::loadPositions() {
    QPointer<PanPlayback> self(this);
    app::SettingsStore* settings = m_services.browse.settings;
    if (!settings) co_return;
    QString stored;
    try {
        stored = co_await settings->readSetting<QString>(app::SettingKey::PanVpProgress,
                                                         QStringLiteral("{}"));
    } catch (...) {
        base::logError(QStringLiteral("play positions: ") + base::describeCurrentException());
        co_return;
    }
    if (self) self->m_positions.load(stored);
}

// False means that nothing was started: the page builder, player services or navigator is missing,
// or the tapped file is not among the listing's videos. These checks come before any state
// changes, so the previous play list then stays.
bool PanPlayback::startPanPlayback(const std::vector<PanFile>& listing, const PanFile& tapped,
                                   QWidget* context) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(context);
    if (!m_services.playerPage || !m_services.player || !navigator) {
        base::logDebug(QStringLiteral("no drive player page: ") + tapped.path);
        return false;
    }
    std::vector<PanFile> videos;
    // Counts among the videos only: with a folder, a.mp4, a text file and b.mp4 listed, a tap on
    // b.mp4 gives 1.
    int index = -1;
    for (const PanFile& file : listing) {
        if (file.type != kVideoType) continue;
        if (file.path == tapped.path && file.site == tapped.site && index < 0)
            index = int(videos.size());
        videos.push_back(file);
    }
    if (index < 0) return false;
    m_playIndex = 0;
    m_playList = std::move(videos);

    // Every tap makes a new player, disposed once its page has closed.
    auto facade = std::make_shared<player::PlayerFacade>(drivePlayerConfig(*m_services.player));
    auto* host = new player::VideoControllerHost;
    if (m_services.videoOutputs)
        player::initVideoControllerHost(*host, *facade, m_services.videoOutputs);
    m_playIndex = index;
    QWidget* page = m_services.playerPage(facade, host, channelGetter());
    host->setParent(page);
    m_player = facade;
    // However the page goes (closed, or taken down with the navigator), its player goes after it.
    QPointer<PanPlayback> self(this);
    // The closure keeps the player alive until the page is destroyed, and disposal waits for a
    // later turn of the event loop, after the page's destructor is done. m_player is reset only if
    // it is still this player, as a later tap may have put a new one there.
    QObject::connect(page, &QObject::destroyed, [self, facade] {
        if (self && self->m_player == facade) self->m_player.reset();
        QTimer::singleShot(0, [facade] { player::disposePlayer(facade); });
    });
    navigator->pushPage(page, QStringLiteral("/pan_player"));
    // Counts are kept by list index, which now means another file.
    m_retryCounts.clear();
    playCurrentPanFile();
    return true;
}

void PanPlayback::post(AppEvent event) {
    app::postAppEvent(channelGetter()(), std::move(event));
}

// The waits are followed by a check of self and the generation, since a move or retry may have run
// meanwhile. PanStartPlay goes out last, when nothing is left to wait for.
QCoro::Task<void> PanPlayback::playCurrentPanFile() {
    post(AppEvent(AppEventName::PanStopPlay));
    if (m_playIndex < 0 || m_playIndex >= int(m_playList.size())) co_return;
    const PanFile file = m_playList[size_t(m_playIndex)];
    m_currentFile = file;
    const std::uint64_t generation = ++m_fileGeneration;
    QPointer<PanPlayback> self(this);
    const ValueMap reply =
        co_await runtime::callSiteFile(m_services.browse.call, file.site, file.path);
    // Gone, or another file became current meanwhile: this answer is dropped.
    if (!self || self->m_fileGeneration != generation) co_return;
    const int index = self->m_playIndex;
    const int count = int(self->m_playList.size());
    self->post(AppEvent(AppEventName::PanFileLoaded));
    // Of three files, the first posts false and true, the last true and false.
    self->post(AppEvent(AppEventName::PanPlistHadPrev, index >= 1));
    self->post(AppEvent(AppEventName::PanPlistHadNext, index < count - 1));
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (app::SettingsStore* settings = self->m_services.browse.settings) {
        try {
            start = co_await settings->readSetting<std::int64_t>(app::SettingKey::PanVpStart, 0);
            end = co_await settings->readSetting<std::int64_t>(app::SettingKey::PanVpEnd, 0);
        } catch (...) {
            base::logError(QStringLiteral("skip lengths: ") + base::describeCurrentException());
        }
    }
    if (!self || self->m_fileGeneration != generation) co_return;
    if (self->m_services.closeAudioOverlays) self->m_services.closeAudioOverlays();
    // An audio page playing now would play on under the video: it is paused first.
    if (player::BackgroundAudioHandler* audio =
            self->m_services.audioHandler ? self->m_services.audioHandler() : nullptr) {
        try {
            co_await audio->pause();
        } catch (...) {
            base::logError(QStringLiteral("audio pause before a drive file: ") +
                           base::describeCurrentException());
        }
        if (!self || self->m_fileGeneration != generation) co_return;
    }
    self->post(AppEvent(AppEventName::PanStartPlay, addressesOf(reply), headersOf(reply),
                        mapOr(reply, QStringLiteral("extra")), file, start, end,
                        self->m_positions.resumeOf(file)));
}

// Replay gives all files their retries back, while a retry counts against the current index: three
// requests are answered with the counts 1, 2 and 3, the fourth with PanPlayRetryOver and no new
// attempt.
void PanPlayback::onEvent(const AppEvent& event) {
    if (event.is(AppEventName::PanPlayPos)) {
        savePlayPosition(this, event);
    } else if (event.is(AppEventName::PanPlayReplay)) {
        m_retryCounts.clear();
        playCurrentPanFile();
    } else if (event.is(AppEventName::PanPlayRetry)) {
        int& count = m_retryCounts[m_playIndex];
        if (count >= kMaxRetries) {
            post(AppEvent(AppEventName::PanPlayRetryOver));
            return;
        }
        ++count;
        post(AppEvent(AppEventName::PanPlayRetryStart, count));
        playCurrentPanFile();
    } else if (event.is(AppEventName::PanPlayPrev)) {
        move(-1);
    } else if (event.is(AppEventName::PanPlayNext) || event.is(AppEventName::PanPlayCompleted)) {
        // The end of the last file starts nothing, as move ignores a step past the list.
        move(1);
    }
    // Anything else, the browser's own posts included, is not the browser's to answer.
}

void PanPlayback::move(int delta) {
    const int next = m_playIndex + delta;
    if (next < 0 || next >= int(m_playList.size())) return;  // the list does not wrap around
    m_playIndex = next;
    m_retryCounts.clear();
    playCurrentPanFile();
}

// Takes its arguments by value, since the event given to onEvent need not outlive the first wait.
// The two skip lengths are written even if the browser goes meanwhile; the position needs the
// browser's map and is then dropped.
QCoro::Task<void> PanPlayback::savePlayPosition(QPointer<PanPlayback> self, AppEvent event) {
    app::SettingsStore* settings = self ? self->m_services.browse.settings : nullptr;
    if (!settings) co_return;
    try {
        const PanFile file = event.item<PanFile>(1);
        const std::int64_t start = intItem(event, 2);
        const std::int64_t end = intItem(event, 3);
        const std::int64_t position = intItem(event, 4);
        co_await settings->writeSetting(app::SettingKey::PanVpStart, Value(start));
        co_await settings->writeSetting(app::SettingKey::PanVpEnd, Value(end));
        if (!self) co_return;
        // The map changes before the write, so a replay resumes from here even if storing fails.
        self->m_positions.save(file, position);
        co_await settings->writeSetting(app::SettingKey::PanVpProgress,
                                        Value(self->m_positions.toJson()));
    } catch (...) {
        base::logError(QStringLiteral("play position: ") + base::describeCurrentException());
    }
}

}  // namespace quenlo::pages::drive
