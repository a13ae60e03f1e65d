#pragma once

// A mini player of the audio pages: while a player's page is closed, a small button floats over
// every page with the mark of the player, the name of its current item and a play/pause control
// over the shared player. A tap slides the button off the edge and opens the player's panel as a
// sheet over the page; a tap while the sheet is open does nothing; when the sheet closes the
// button slides back. The audio-book player and the music player each have one. UI thread; made
// once by the audio pages, outliving the button it shows.

#include "app/ui/float_button.h"
#include "pages/audio/audio_sheet.h"
#include "pages/audio/data/shared_audio_player.h"
#include "player/state_sink.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/icon_table.h"
#include "toolkit/overlay_host.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QToolButton>

#include <functional>

namespace quenlo::pages::audio {

class FloatingAudioView : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 50;

    struct Owner {
        toolkit::IconRole mark = toolkit::IconRole::AudioFloatingView;
        // Whether the player has a current item (the view shows only then) and its name.
        std::function<bool()> hasItem;
        std::function<QString()> itemName;
        // Opens the player's sheet and calls `closed` once when it goes; the sheet, or null when
        // none could open.
        std::function<AudioSheet*(std::function<void()> closed)> openSheet;
    };

    FloatingAudioView(Owner owner, SharedAudioPlayer& player, toolkit::FrameScheduler& frames);
    ~FloatingAudioView() override;

    // Shows the view in the overlay when the player has a current item and it is not shown yet.
    void show(toolkit::OverlayHost& overlay);
    // Takes the view out, and its sheet when one is open.
    void hide();
    bool isShown() const { return m_button != nullptr; }
    bool isSheetOpen() const { return m_sheetOpen; }

    // The requests the button follows: hide when the sheet opens, show when it closes.
    app::OperateEventStream& requests() { return m_requests; }
    app::FloatButton* button() const { return m_button; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* playButton() const { return m_play; }
    AudioSheet* sheet() const { return m_sheet; }

private:
    void tapped();
    void sheetClosed();
    void showPlaying(bool playing);

    Owner m_owner;
    SharedAudioPlayer& m_player;
    toolkit::FrameScheduler& m_frames;
    app::OperateEventStream m_requests;
    bool m_sheetOpen = false;
    QPointer<AudioSheet> m_sheet;
    QPointer<toolkit::OverlayHost> m_overlay;
    QPointer<app::FloatButton> m_button;
    QPointer<QLabel> m_name;
    QPointer<QToolButton> m_play;
    quenlo::player::Subscription m_playing;
};

}  // namespace quenlo::pages::audio
