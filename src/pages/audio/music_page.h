#pragma once

// The music player page: the audio-book page's layout over the app's music list, with the
// shuffle and repeat controls added and a menu of the list's pieces in the bar. Closing the page
// ends the session and tells its owner, which floats the music mini player. The same page is the
// panel of the music mini player's sheet. UI thread.

#include "pages/audio/audio_page_frame.h"
#include "pages/audio/audio_player_view.h"
#include "pages/audio/data/music_session.h"

#include <QMenu>
#include <QToolButton>

#include <memory>

namespace quenlo::pages::audio {

class MusicPage : public AudioPageFrame {
    Q_OBJECT
public:
    // One entry of the pieces' menu is this high.
    static constexpr int kMenuItemHeight = 48;

    MusicPage(MusicPlayback& playback, app::SettingsStore* settings, AudioPageServices services,
              ClosedCallback onClosed = {}, platform::RandomSource* random = nullptr,
              QWidget* parent = nullptr);
    ~MusicPage() override;

    MusicSession& session() const { return *m_session; }
    AudioPlayerView& view() const { return *m_view; }
    QToolButton* shuffleButton() const { return m_shuffle; }
    QToolButton* repeatButton() const { return m_repeat; }
    QToolButton* menuButton() const { return m_menuButton; }
    // The pieces' menu: one entry per menu item of the session.
    QMenu* menu() const { return m_menu; }

private:
    void showModes();
    void showMenuItems();

    std::unique_ptr<MusicSession> m_session;
    AudioPlayerView* m_view;
    QToolButton* m_shuffle;
    QToolButton* m_repeat;
    QToolButton* m_menuButton;
    QMenu* m_menu;
};

}  // namespace quenlo::pages::audio
