/*
 * Plays one piece of a list record at a time and moves through the record by a step or at random.
 * A change of piece first moves the record's index; onMusicIndexChanged then publishes and saves
 * it, pauses the player, asks the site for an address where the item has none, and opens the
 * result. It checks again after the save, the pause and the site's reply that the index is still
 * the one it began with, so a move to another piece ends the earlier run. The shared player's
 * loadedItem key lets a later session go on with a piece that is already open. start() comes
 * first, since it attaches the player.
 */
#include "pages/audio/data/music_session.h"

#include "app/settings_keys.h"
#include "base/app_log.h"
#include "pages/audio/data/shared_audio_player.h"
#include "player/media.h"
#include "runtime/site_play.h"
#include "runtime/site_records.h"

#include <QPointer>
#include <QStringList>

namespace quenlo::pages::audio {

using base::Value;
using base::ValueMap;

namespace {

// Holds the rule for both directions. With shuffle the step is ignored and the draw may land on
// the current index again. Without it the list does not wrap: with three pieces at index 2, a step
// of +1 gives target 3, so the result is false and the index stays 2. Peeking moves nothing and
// draws no random number.
bool moveMusicIndex(MusicPlayback& playback, platform::RandomSource& random, bool peek, int step) {
    const int count = int(playback.items.size());
    if (count == 0) return false;
    if (playback.shuffle == MusicShuffleMode::All) {
        if (!peek) playback.index = int(random.nextBelow(quint32(count)));
        return true;
    }
    const int target = playback.index + step;
    if (target < 0 || target >= count) return false;
    if (!peek) playback.index = target;
    return true;
}

platform::AudioRepeatMode platformMode(MusicRepeatMode mode) {
    return mode == MusicRepeatMode::One ? platform::AudioRepeatMode::One
                                        : platform::AudioRepeatMode::None;
}

platform::AudioShuffleMode platformMode(MusicShuffleMode mode) {
    return mode == MusicShuffleMode::All ? platform::AudioShuffleMode::All
                                         : platform::AudioShuffleMode::None;
}

}  // namespace

bool nextMusicIndex(MusicPlayback& playback, platform::RandomSource& random, bool peek) {
    return moveMusicIndex(playback, random, peek, +1);
}

bool previousMusicIndex(MusicPlayback& playback, platform::RandomSource& random, bool peek) {
    return moveMusicIndex(playback, random, peek, -1);
}

// Reads the first list only: volumes "A$$$B" with urls "One$11#Two$12$$$Three$13" gives One with
// id 11 and Two with id 12, both with flag A. The address stays empty, which is what makes
// onMusicIndexChanged ask the site for it.
std::vector<MusicItem> musicItemsFromDetail(const ValueMap& detail, runtime::SitePtr site) {
    const QString from = detail.at(QStringLiteral("volumes")).textOr(QString());
    const QString urls = detail.at(QStringLiteral("urls")).textOr(QString());
    const QString flag = from.section(QStringLiteral("$$$"), 0, 0);
    std::vector<MusicItem> items;
    for (const QString& part :
         urls.section(QStringLiteral("$$$"), 0, 0).split(QLatin1Char('#'), Qt::SkipEmptyParts)) {
        MusicItem item;
        item.name = part.section(QLatin1Char('$'), 0, 0);
        // Everything after the first "$", so an id may hold that sign itself: "Song$a$b" gives the
        // id "a$b". A part with no "$" gets an empty id and is left out below.
        item.id = part.section(QLatin1Char('$'), 1);
        item.flag = flag;
        item.site = site;
        item.picture = detail.at(QStringLiteral("book_pic")).textOr(QString());
        if (!item.id.isEmpty()) items.push_back(std::move(item));
    }
    return items;
}

// The record is held by reference and must outlive the session, as must a random source passed in;
// without one, m_random refers to the session's own.
MusicSession::MusicSession(MusicPlayback& playback, app::SettingsStore* settings,
                           AudioPageServices services, platform::RandomSource* random,
                           QObject* parent)
    : AudioPageSession(std::move(services), parent),
      m_playback(playback),
      m_settings(settings),
      m_random(random ? *random : m_ownRandom) {}

MusicSession::~MusicSession() {
    // Closed before the base's subscriptions go, so the media controls never hold a dead stream.
    if (auto* handler = audioHandler(); handler && !isClosed())
        quenlo::player::publishIdleAudioState(*handler);
}

// Names a piece by site, index and address, or by its id when the address comes from the site:
// site key "s1", index 2 and id "77" give "music|s1|2|77". The id is used rather than the resolved
// address, so the key stays the same when the site answers with another address next time. An
// index outside the list gives an empty key.
QString MusicSession::loadedKey(int index) const {
    if (index < 0 || index >= int(m_playback.items.size())) return {};
    const MusicItem& item = m_playback.items[std::size_t(index)];
    return QStringLiteral("music|") + runtime::siteKeyOf(item.site) + QLatin1Char('|') +
           QString::number(index) + QLatin1Char('|') +
           (item.address.isEmpty() ? item.id : item.address);
}

void MusicSession::start() {
    // The media controls may call these after the session is gone, so each callback tests the
    // pointer first.
    QPointer<MusicSession> self(this);
    quenlo::player::AudioHandlerBinding binding;
    binding.skipToNext = [self] {
        if (self) runAudioCommand(self->skipToNext(), "next piece");
    };
    binding.skipToPrevious = [self] {
        if (self) runAudioCommand(self->skipToPrevious(), "previous piece");
    };
    binding.repeatModes = &m_repeatModes;
    binding.shuffleModes = &m_shuffleModes;
    binding.setRepeatMode = [self](platform::AudioRepeatMode mode) {
        if (self)
            self->setMusicRepeatMode(mode == platform::AudioRepeatMode::None
                                         ? MusicRepeatMode::None
                                         : MusicRepeatMode::One);
    };
    binding.setShuffleMode = [self](platform::AudioShuffleMode mode) {
        if (self)
            self->setMusicShuffleMode(mode == platform::AudioShuffleMode::None
                                          ? MusicShuffleMode::None
                                          : MusicShuffleMode::All);
    };
    // Attached before the check for a loaded piece and before onMusicIndexChanged, which both ask
    // player().
    attachPlayer(std::move(binding));
    // Passing the record's modes through the setters brings the notifiers and the media controls'
    // streams into line with it; the same values are also written to the settings again.
    setMusicRepeatMode(m_playback.repeat);
    setMusicShuffleMode(m_playback.shuffle);

    SharedAudioPlayer* shared = services().sharedPlayer;
    const int index = m_playback.index;
    // The key is written before the open, so a match alone does not show that anything is open;
    // the playlist index must be 0 or more as well.
    const bool loaded = shared && !shared->loadedItem.isEmpty() &&
                        shared->loadedItem == loadedKey(index) && player() &&
                        player()->platformPlayer() && player()->state().playlist.index >= 0;
    if (!loaded) {
        runAudioCommand(onMusicIndexChanged(), "music piece");
        return;
    }
    // The index is within the list here, because loadedKey is empty for any other and an empty key
    // never counts as loaded. The player is not touched, so the piece keeps its place.
    currentIndex.setValue(index);
    currentName.setValue(m_playback.items[std::size_t(index)].name);
    publishNeighbours();
}

void MusicSession::publishNeighbours() {
    // With shuffle there is always a previous piece to go to (a random one).
    hasPrevious.setValue(m_playback.shuffle == MusicShuffleMode::All || m_playback.index >= 1);
    // Peeking leaves the index where it is. With three pieces and no shuffle, index 0 has only a
    // next one and index 2 only a previous one.
    hasNext.setValue(nextMusicIndex(m_playback, m_random, true));
}

void MusicSession::fillMenuItems() {
    // A copy, so the open menu does not change under the user when the record does.
    m_menuItems = m_playback.items;
    menu.notifyListeners();
}

void MusicSession::emptyMenuItems() {
    // Listeners are told only when there was something to empty; this runs at every change of
    // piece.
    if (m_menuItems.empty()) return;
    m_menuItems.clear();
    menu.notifyListeners();
}

void MusicSession::setMusicShuffleMode(MusicShuffleMode mode) {
    // The record comes first, since publishNeighbours reads the mode from it. The save runs
    // detached: if it fails, that is logged and the mode still applies.
    m_playback.shuffle = mode;
    if (m_settings)
        runAudioCommand(m_settings->writeSetting(app::SettingKey::MusicShuffleMode,
                                                 Value(static_cast<long long>(mode))),
                        "music_shuffle_mode");
    shuffleMode.setValue(mode);
    m_shuffleModes.add(platformMode(mode));
    // The neighbours depend on the mode.
    publishNeighbours();
}

void MusicSession::setMusicRepeatMode(MusicRepeatMode mode) {
    m_playback.repeat = mode;
    if (m_settings)
        runAudioCommand(m_settings->writeSetting(app::SettingKey::MusicRepeatMode,
                                                 Value(static_cast<long long>(mode))),
                        "music_repeat_mode");
    repeatMode.setValue(mode);
    m_repeatModes.add(platformMode(mode));
}

void MusicSession::toggleShuffle() {
    setMusicShuffleMode(m_playback.shuffle == MusicShuffleMode::None ? MusicShuffleMode::All
                                                                     : MusicShuffleMode::None);
}

void MusicSession::toggleRepeat() {
    setMusicRepeatMode(m_playback.repeat == MusicRepeatMode::One ? MusicRepeatMode::None
                                                                 : MusicRepeatMode::One);
}

QCoro::Task<void> MusicSession::onMusicIndexChanged() {
    QPointer<MusicSession> self(this);
    MusicPlayback& playback = m_playback;
    const int index = playback.index;
    if (index < 0 || index >= int(playback.items.size())) co_return;
    // A copy, because the list may be replaced during the waits below and a reference into it
    // would dangle.
    const MusicItem item = playback.items[std::size_t(index)];
    // The pointer is tested first, as isClosed() reads the session. If the user goes from piece 2
    // to piece 3 while piece 2 waits for its address, the run for 2 finds index 3 and stops before
    // it opens anything.
    auto current = [&] { return self && !isClosed() && playback.index == index; };

    // Published before the first wait, so the page shows the new piece while its address is still
    // being fetched.
    publishNeighbours();
    currentIndex.setValue(index);
    currentName.setValue(item.name);
    emptyMenuItems();
    position.setValue(0);
    if (m_settings) {
        // Caught here so that a failed save does not keep the piece from playing.
        try {
            co_await m_settings->writeSetting(app::SettingKey::MusicIdx,
                                              Value(static_cast<long long>(index)));
        } catch (const std::exception& e) {
            base::logError(QStringLiteral("music_idx: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!current()) co_return;
    // The local pointer keeps the player alive across the waits, even if the session goes.
    const std::shared_ptr<quenlo::player::PlayerFacade> facade = player();
    if (!facade || !facade->platformPlayer()) co_return;
    // Paused before the site is asked, or the old piece would sound under the new name until the
    // reply came.
    co_await facade->pause();
    if (!current()) co_return;

    QString address = item.address;
    base::ValueMap headers = item.headers;
    if (address.isEmpty() && item.site) {
        const ValueMap reply =
            co_await runtime::callSitePlay(services().call, item.site, item.flag, item.id);
        if (!current()) co_return;
        address = reply.at(QStringLiteral("url")).textOr(QString());
        // Only network addresses: a site never makes the player open a file of this machine.
        if (!runtime::isNetworkPlayAddress(address)) address.clear();
        for (const auto& [key, value] : runtime::playReplyHeaders(reply))
            headers.insert(key, value);
    }
    // The player stays paused with its former piece, and loadedItem is left alone so that it still
    // names that one.
    if (address.isEmpty()) co_return;
    const auto* texts = services().playerServices;
    const quenlo::player::Media media = quenlo::player::initMedia(
        texts->resolveLoopbackScriptUrl(address),
        ValueMap{
            {"audio_service", ValueMap{{"id", loadedKey(index)},
                                       {"title", item.name},
                                       {"artUri", texts->resolveLoopbackScriptUrl(item.picture)},
                                       {"playable", true}}}},
        headers);
    if (SharedAudioPlayer* shared = services().sharedPlayer) shared->loadedItem = loadedKey(index);
    co_await facade->open(media);
    co_await facade->play();
}

void MusicSession::onCompleted(int code) {
    // Only an end with code 0 on a page that is shown moves on.
    if (code == 0 && isShown()) runAudioCommand(afterEnd(), "next piece");
}

QCoro::Task<void> MusicSession::afterEnd() {
    // Repeating runs the whole path again, so a site's piece gets its address resolved anew. Only
    // the end of a piece looks at this mode; the skip commands move on regardless.
    if (m_playback.repeat == MusicRepeatMode::One) {
        co_await onMusicIndexChanged();
        co_return;
    }
    co_await skipToNext();
}

QCoro::Task<void> MusicSession::skipToNext() {
    if (!nextMusicIndex(m_playback, m_random)) co_return;
    // The index has already moved, so the list scrolls at once instead of after the waits.
    if (scrollTo) scrollTo(m_playback.index, true);
    co_await onMusicIndexChanged();
}

QCoro::Task<void> MusicSession::skipToPrevious() {
    if (!previousMusicIndex(m_playback, m_random)) co_return;
    if (scrollTo) scrollTo(m_playback.index, true);
    co_await onMusicIndexChanged();
}

// Choosing the current piece again opens it anew from the start.
QCoro::Task<void> MusicSession::chooseMusic(int index) {
    if (index < 0 || index >= int(m_playback.items.size())) co_return;
    m_playback.index = index;
    if (scrollTo) scrollTo(index, true);
    co_await onMusicIndexChanged();
}

}  // namespace quenlo::pages::audio
