#pragma once

// The audio pages of the app: the two pages, the app-wide music list, the shared audio player
// and the floating audio-book view. Start-up makes one; a book page fills the app's audio-book
// queue (fillAudioBookQueue) and opens the audio-book page with openAudioBookPage, which plays the
// queue's chapter; a music list is handed over with openMusicList. The pages are pushed as page
// routes of the opener's navigator (they are not among the route table's named routes), under the
// names below. UI thread; outlives every page (it is destroyed after the root view).

#include "app/audio_book_queue.h"
#include "app/settings_store.h"
#include "pages/audio/data/audio_page_session.h"
#include "pages/audio/data/music_session.h"
#include "pages/audio/data/shared_audio_player.h"
#include "pages/audio/floating_audio_book_view.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/navigator.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace quenlo::pages::audio {

// The route names of the audio-book page and of the music page.
inline constexpr const char* kAudioBookRoute = "/audio_book_player";
inline constexpr const char* kMusicRoute = "/music_player";

struct AudioPagesSetup {
    AudioPageServices services;                 // its sharedPlayer is the pages' own one, set here
    app::AudioBookQueue* queue = nullptr;       // required
    app::SettingsStore* settings = nullptr;     // none: the music page stores nothing
    toolkit::FrameScheduler* frames = nullptr;  // none: the shared scheduler
    // Makes the shared player; empty: the audio preset with `playerOptions` set on it.
    SharedAudioPlayer::Factory makeSharedPlayer;
    std::vector<std::pair<QString, QString>> playerOptions;
};

class AudioPages : public QObject {
    Q_OBJECT
public:
    explicit AudioPages(AudioPagesSetup setup);
    ~AudioPages() override;

    QWidget* makeAudioBookPage();
    QWidget* makeMusicPage();

    // Pushes the audio-book page over the navigator of `from`; false when there is none.
    bool openAudioBookPage(QWidget* from);
    // The same as a function to hand to the book pages.
    std::function<bool(QWidget*)> audioBookOpener();

    // Makes the list the app's music list from `index` and pushes the music page from `from`.
    void openMusicList(QWidget* from, std::vector<MusicItem> items, int index);
    // The album of a music site: its detail's first list, from the first piece. False when the
    // site gives no piece (nothing opens).
    QCoro::Task<bool> openSiteAlbum(QWidget* from, runtime::SitePtr site, QString id);

    // A video is about to play: the audio-book playback is set back to no book, the floating view
    // goes and the shared player pauses (audio would otherwise play on under the video).
    void closeAudioOverlays();

    // The app is ending: pages that close from now on float nothing (their window is going).
    void stopFloating();

    app::AudioBookQueue& queue() { return *m_setup.queue; }
    MusicPlayback& music() { return m_music; }
    SharedAudioPlayer& sharedPlayer() { return m_shared; }
    FloatingAudioBookView& floatingView() { return *m_floating; }

private:
    AudioPagesSetup m_setup;
    SharedAudioPlayer m_shared;
    MusicPlayback m_music;
    std::unique_ptr<FloatingAudioBookView> m_floating;
    QPointer<toolkit::Navigator> m_navigator;
    bool m_floatingStopped = false;  // where the last audio-book page was shown
};

}  // namespace quenlo::pages::audio
