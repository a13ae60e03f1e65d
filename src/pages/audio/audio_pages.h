#pragma once

// The audio pages of the app: the two pages, the app-wide music list, the shared audio player
// and the two mini players (the floating audio-book and music views, each with its sheet).
// Start-up makes one; a book page fills the app's audio-book queue (fillAudioBookQueue) and opens
// the audio-book page with openAudioBookPage, which plays the queue's chapter; a music list is
// handed over with openMusicList. The pages are pushed as page routes of the opener's navigator
// (they are not among the route table's named routes), under the names below; a page that closes
// leaves its mini player floating in its window, whose tap opens the page's panel as a sheet over
// the navigator the page was shown in. UI thread; outlives every page (it is destroyed after the
// root view).

#include "app/audio_book_queue.h"
#include "app/settings_store.h"
#include "pages/audio/audio_page_frame.h"
#include "pages/audio/data/audio_page_session.h"
#include "pages/audio/data/music_session.h"
#include "pages/audio/data/shared_audio_player.h"
#include "pages/audio/floating_audio_view.h"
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
    browse::PictureLoader* pictures = nullptr;  // none: the mini players show their marks only
    // Makes the shared player; empty: the audio preset with `playerOptions` set on it.
    SharedAudioPlayer::Factory makeSharedPlayer;
    std::vector<std::pair<QString, QString>> playerOptions;
};

class AudioPages : public QObject {
    Q_OBJECT
public:
    explicit AudioPages(AudioPagesSetup setup);
    ~AudioPages() override;

    // The pages; while one is open its mini player does not float.
    QWidget* makeAudioBookPage();
    QWidget* makeMusicPage();

    // Pushes the audio-book page over the navigator of `from` (a chapter was chosen: the music
    // mini player goes); false when there is none.
    bool openAudioBookPage(QWidget* from);
    // The same as a function to hand to the book pages.
    std::function<bool(QWidget*)> audioBookOpener();

    // Makes the list the app's music list from `index` and pushes the music page from `from`. The
    // music takes the shared player over: the audio-book mini player and its playback go.
    void openMusicList(QWidget* from, std::vector<MusicItem> items, int index);
    // The album of a music site: its detail record's first list (fetched as the detail pages do),
    // from the first piece. False when the site gives no piece (nothing opens).
    QCoro::Task<bool> openSiteAlbum(QWidget* from, runtime::SitePtr site, QString id);

    // The audio-book playback is set back to no book and its mini player goes.
    void closeAudioBookOverlay();
    // The music mini player goes.
    void closeMusicOverlay();
    // A video is about to play: closeAudioBookOverlay, then closeMusicOverlay, then the shared
    // player pauses (audio would otherwise play on under the video).
    void closeAudioOverlays();

    // The app is ending: pages that close from now on float nothing (their window is going).
    void stopFloating();

    app::AudioBookQueue& queue() { return *m_setup.queue; }
    MusicPlayback& music() { return m_music; }
    SharedAudioPlayer& sharedPlayer() { return m_shared; }
    // The audio-book and the music mini player.
    FloatingAudioView& floatingView() { return *m_floating; }
    FloatingAudioView& floatingMusicView() { return *m_floatingMusic; }

private:
    // Opens the sheet of mini player `view` over the navigator of the last audio page; `panel`
    // is a page that leaves the player playing when it closes; the face follows its item.
    AudioSheet* openSheet(FloatingAudioView* view, AudioPageFrame* panel, AudioPageSession& session,
                          std::function<void()> closed);
    // What a page does when it closes: its mini player floats in its window.
    AudioPageFrame::ClosedCallback floatWhenClosed(FloatingAudioView* view);

    AudioPagesSetup m_setup;
    SharedAudioPlayer m_shared;
    MusicPlayback m_music;
    std::unique_ptr<FloatingAudioView> m_floating;
    std::unique_ptr<FloatingAudioView> m_floatingMusic;
    QPointer<toolkit::Navigator> m_navigator;  // where the last audio page was shown
    bool m_floatingStopped = false;
};

}  // namespace quenlo::pages::audio
