#pragma once

// A mini player of the audio pages: while a player's page is closed, a round button floats over
// every page with a circular picture of the player's current item as its face (the player's mark
// in a filled circle while the picture loads, when it cannot be had or the item has none). A tap
// slides the button off the edge and opens the player's panel as a sheet over the page, where
// its controls are; a tap while the sheet is open does nothing; when the sheet closes the button
// slides back. The picture follows the current item. The audio-book player and the music player
// each have one. UI thread; made once by the audio pages, outliving the button it shows.

#include "app/ui/float_button.h"
#include "pages/audio/audio_sheet.h"
#include "pages/browse/picture_loader.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/icon_table.h"
#include "toolkit/overlay_host.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenlo::pages::audio {

// Where the picture of an item is had: its address (empty: the item has none) and the cache key
// it is kept under.
struct FacePicture {
    QString address;
    QString cacheKey;
    bool operator==(const FacePicture&) const = default;
};

// The face of a mini player: the picture in the largest circle of the widget, else the mark's
// glyph in a filled circle; the corners stay transparent.
class AudioFace : public QWidget {
    Q_OBJECT
public:
    explicit AudioFace(toolkit::IconRole mark, QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage& picture() const { return m_picture; }
    toolkit::IconRole mark() const { return m_mark; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    toolkit::IconRole m_mark;
    QImage m_picture;
};

class FloatingAudioView : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 50;
    static constexpr int kHeight = 50;

    struct Owner {
        toolkit::IconRole mark = toolkit::IconRole::AudioFloatingView;
        // Whether the player has a current item (the view shows only then) and its picture.
        std::function<bool()> hasItem;
        std::function<FacePicture()> picture;
        // Opens the player's sheet and calls `closed` once when it goes; the sheet, or null when
        // none could open.
        std::function<AudioSheet*(std::function<void()> closed)> openSheet;
    };

    // `pictures` loads the items' pictures; null: the face shows the mark only.
    FloatingAudioView(Owner owner, toolkit::FrameScheduler& frames,
                      browse::PictureLoader* pictures = nullptr);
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
    AudioFace* face() const { return m_face; }
    AudioSheet* sheet() const { return m_sheet; }

    // The owner's current item may have changed: the face asks for its picture when it is
    // another one than the face's.
    void refreshFace();

private:
    void tapped();
    void sheetClosed();

    Owner m_owner;
    toolkit::FrameScheduler& m_frames;
    browse::PictureLoader* m_pictures;
    app::OperateEventStream m_requests;
    bool m_sheetOpen = false;
    QPointer<AudioSheet> m_sheet;
    QPointer<toolkit::OverlayHost> m_overlay;
    QPointer<app::FloatButton> m_button;
    QPointer<AudioFace> m_face;
    FacePicture m_shownPicture;
};

}  // namespace quenlo::pages::audio
