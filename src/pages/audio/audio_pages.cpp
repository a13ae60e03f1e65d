/*
 * Keeps the two audio pages, their mini players and one shared player in step. Making a page hides
 * its mini player; when the page closes, its callback stores the navigator and shows the mini
 * player in that window, from where a fresh panel can be opened in a sheet. Because both kinds of
 * playback use the shared player, opening one closes the other's mini player first. The queue and
 * the music list sit outside the pages, so a new page or panel carries on from them. Player
 * commands started here run detached, and nothing here waits for them.
 */
#include "pages/audio/audio_pages.h"

#include "app/detached_task.h"
#include "pages/audio/audio_book_page.h"
#include "pages/audio/music_page.h"
#include "pages/browse/item_card_layout.h"
#include "pages/detail/video_detail_data.h"
#include "toolkit/navigator.h"

#include <QPointer>

namespace quenlo::pages::audio {

namespace {

// A factory given in the setup wins. Otherwise the options are copied into the lambda but the
// player services stay a raw pointer, read only when a player is made, so they must live at least
// that long.
SharedAudioPlayer::Factory sharedFactory(const AudioPagesSetup& setup) {
    if (setup.makeSharedPlayer) return setup.makeSharedPlayer;
    const quenlo::player::PlayerAppServices* texts = setup.services.playerServices;
    return [texts, options = setup.playerOptions] {
        auto player = std::make_shared<quenlo::player::PlayerFacade>(
            quenlo::player::audioPlayerConfig(*texts));
        for (const auto& [name, value] : options)
            app::runDetached(player->setOption(name, value), QStringLiteral("audio player option"));
        return player;
    };
}

// The picture of an item under the cover cards' cache key (site key, "###", id).
FacePicture itemPicture(const runtime::SiteItemFields& item) {
    if (item.pic.isEmpty()) return {};
    return {item.pic, browse::coverCacheKey(browse::itemCoverKey(item))};
}

// The cover of the book whose chapters the queue plays; none without a book item.
FacePicture audioBookPicture(const app::AudioBookQueue& queue) {
    const auto* book = std::any_cast<runtime::BookItem>(&queue.book.item);
    return queue.active && book ? itemPicture(*book) : FacePicture{};
}

// The picture of the current piece. A piece handed over without an id is named by its picture's
// address, so that the pictures of such pieces never share a cache entry.
FacePicture musicPicture(const MusicPlayback& music) {
    // The index can be out of range, as with an empty list, and then no picture is given.
    if (music.index < 0 || music.index >= int(music.items.size())) return {};
    const MusicItem& piece = music.items[std::size_t(music.index)];
    runtime::SiteItemFields fields;
    fields.id = piece.id.isEmpty() ? piece.picture : piece.id;
    fields.site = piece.site;
    fields.pic = piece.picture;
    return itemPicture(fields);
}

}  // namespace

AudioPages::AudioPages(AudioPagesSetup setup)
    : m_setup(std::move(setup)), m_shared(sharedFactory(m_setup)) {
    // Must be set before the first page is made, since each page is given m_setup.services.
    m_setup.services.sharedPlayer = &m_shared;
    toolkit::FrameScheduler& frames =
        m_setup.frames ? *m_setup.frames : toolkit::FrameScheduler::shared();
    app::AudioBookQueue& queue = *m_setup.queue;
    m_floating = std::make_unique<FloatingAudioView>(
        FloatingAudioView::Owner{
            .mark = toolkit::IconRole::AudioFloatingView,
            .hasItem = [&queue] { return queue.active; },
            .picture = [&queue] { return audioBookPicture(queue); },
            .openSheet = [this](std::function<void()> closed) -> AudioSheet* {
                // Null until a page has closed into a window, and again once that navigator is
                // gone.
                if (!m_navigator) return nullptr;
                // The panel gets no ClosedCallback, so its end does not run floatWhenClosed; the
                // sheet receives `closed` instead.
                auto* panel = new AudioBookPage(*m_setup.queue, m_setup.services);
                return openSheet(m_floating.get(), panel, panel->session(), std::move(closed));
            }},
        frames, m_setup.pictures);
    MusicPlayback& music = m_music;
    m_floatingMusic = std::make_unique<FloatingAudioView>(
        FloatingAudioView::Owner{
            .mark = toolkit::IconRole::AudioFloatingMusic,
            .hasItem =
                [&music] { return music.index >= 0 && music.index < int(music.items.size()); },
            .picture = [&music] { return musicPicture(music); },
            .openSheet = [this](std::function<void()> closed) -> AudioSheet* {
                if (!m_navigator) return nullptr;
                auto* panel = new MusicPage(m_music, m_setup.settings, m_setup.services);
                return openSheet(m_floatingMusic.get(), panel, panel->session(), std::move(closed));
            }},
        frames, m_setup.pictures);
}

AudioPages::~AudioPages() {
    // The mini players go first, since their callbacks use this object and the playback; then the
    // player, if there is one, is disposed of without waiting.
    m_floating.reset();
    m_floatingMusic.reset();
    if (auto player = m_shared.current())
        app::runDetached(quenlo::player::disposePlayer(player), QStringLiteral("audio player"));
}

AudioSheet* AudioPages::openSheet(FloatingAudioView* view, AudioPageFrame* panel,
                                  AudioPageSession& session, std::function<void()> closed) {
    session.setLeavesPlayerPlaying(true);
    // Another chapter or piece chosen in the sheet: once the choice has settled, the face shows
    // the item's picture.
    QObject::connect(
        &session.currentIndex, &toolkit::ChangeNotifier::changed, view,
        [view] { view->refreshFace(); }, Qt::QueuedConnection);
    return AudioSheet::open(*m_navigator, panel, std::move(closed));
}

AudioPageFrame::ClosedCallback AudioPages::floatWhenClosed(FloatingAudioView* view) {
    // Guarded, so a page that closes after this object has gone does nothing. `view` belongs to
    // the same object and is touched only once that test has passed.
    QPointer<AudioPages> self(this);
    return [self, view](toolkit::OverlayHost* overlay, toolkit::Navigator* navigator) {
        // The playback goes on in the mini player.
        if (!self || !overlay || self->m_floatingStopped) return;
        self->m_navigator = navigator;
        view->show(*overlay);
    };
}

bool AudioPages::openAudioBookPage(QWidget* from) {
    auto* navigator = toolkit::Navigator::of(from);
    if (!navigator) return false;
    // Only after the navigator is found, so a failed call leaves the music mini player alone.
    closeMusicOverlay();
    navigator->pushPage(makeAudioBookPage(), QString::fromLatin1(kAudioBookRoute));
    return true;
}

std::function<bool(QWidget*)> AudioPages::audioBookOpener() {
    QPointer<AudioPages> self(this);
    return [self](QWidget* from) { return self && self->openAudioBookPage(from); };
}

QWidget* AudioPages::makeAudioBookPage() {
    m_floating->hide();
    return new AudioBookPage(*m_setup.queue, m_setup.services, floatWhenClosed(m_floating.get()));
}

QWidget* AudioPages::makeMusicPage() {
    m_floatingMusic->hide();
    return new MusicPage(m_music, m_setup.settings, m_setup.services,
                         floatWhenClosed(m_floatingMusic.get()));
}

void AudioPages::closeAudioBookOverlay() {
    // The view first: a sheet open over it stores its chapter's position before the reset.
    m_floating->hide();
    app::resetAudioBookState(*m_setup.queue);
}

void AudioPages::closeMusicOverlay() {
    m_floatingMusic->hide();
}

void AudioPages::closeAudioOverlays() {
    closeAudioBookOverlay();
    closeMusicOverlay();
    if (auto player = m_shared.current(); player && player->state().playing)
        app::runDetached(player->pause(), QStringLiteral("audio pause before a video"));
}

void AudioPages::stopFloating() {
    // Never cleared again: floatWhenClosed reads it for each page that closes later.
    m_floatingStopped = true;
    m_floating->hide();
    m_floatingMusic->hide();
}

void AudioPages::openMusicList(QWidget* from, std::vector<MusicItem> items, int index) {
    // The audio book lets go first, as a sheet open over its mini player may still have a position
    // to store. The new list must be in place before makeMusicPage builds a page on it.
    closeAudioBookOverlay();
    m_music.items = std::move(items);
    m_music.index = index;
    if (auto* navigator = toolkit::Navigator::of(from))
        navigator->pushPage(makeMusicPage(), QString::fromLatin1(kMusicRoute));
}

QCoro::Task<bool> AudioPages::openSiteAlbum(QWidget* from, runtime::SitePtr site, QString id) {
    // The caller's widget and this object may both go while the record is fetched, so each is held
    // by a guarded pointer and tested after the wait, before either is used.
    QPointer<QWidget> origin(from);
    QPointer<AudioPages> self(this);
    const std::optional<base::ValueMap> record =
        co_await detail::fetchDetailRecord(m_setup.services.call, site, std::move(id), {});
    if (!self || !origin || !record) co_return false;
    std::vector<MusicItem> items = musicItemsFromDetail(*record, site);
    // Tested before openMusicList, which would already reset the audio book.
    if (items.empty()) co_return false;
    openMusicList(origin, std::move(items), 0);
    co_return true;
}

}  // namespace quenlo::pages::audio
