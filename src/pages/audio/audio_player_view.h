#pragma once

// The layout both audio pages share: a bar with the back button and the title, the list with
// the current row kept in the middle, the progress slider between the elapsed and the total
// time, and the transport row (speed, previous, play/pause, next) into which a page adds its own
// buttons. Every control reads the session's values and sends the session's commands. UI thread;
// the session outlives the view.

#include "pages/audio/data/audio_page_session.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QSlider;
class QToolButton;
class QVariantAnimation;

namespace quenlo::pages::audio {

class AudioPlayerView : public QWidget {
    Q_OBJECT
public:
    // The list the view shows.
    struct Rows {
        std::function<int()> count;
        std::function<QString(int)> text;
        std::function<void(int)> choose;  // a tap on a row
    };
    // The font size of the row text; a row is 48 plus this high.
    static constexpr int kRowFontSize = 15;
    // One turn of the cover mark while playing.
    static constexpr int kTurnMs = 2000;

    AudioPlayerView(AudioPageSession& session, QString title, Rows rows, QWidget* parent = nullptr);
    ~AudioPlayerView() override;

    // Rebuilds the rows (the current one marked).
    void rebuildRows();
    // Puts row `index` in the middle (animated over 200 ms, or at once). Nothing before the list
    // has a size, or when it is empty.
    void scrollToRow(int index, bool animate);
    // Where scrollToRow puts the list for `index` now.
    double rowOffset(int index) const;

    // The transport row and the top bar (back, title, cover mark), for the page's own buttons.
    QHBoxLayout* controls() const { return m_controls; }
    QHBoxLayout* bar() const { return m_bar; }
    std::function<void()> onPrevious;
    std::function<void()> onNext;

    QListWidget* list() const { return m_list; }
    QSlider* slider() const { return m_slider; }
    QToolButton* speedButton() const { return m_speed; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* titleLabel() const { return m_title; }
    // The cover mark turns while the player plays and stands still otherwise.
    bool isCoverTurning() const;
    double coverAngle() const { return m_coverAngle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPlaying();
    void showProgress();
    void seekToSlider();
    void drawCover(double angle);

    AudioPageSession& m_session;
    Rows m_rows;
    QLabel* m_title;
    QListWidget* m_list;
    QSlider* m_slider;
    QLabel* m_elapsed;
    QLabel* m_total;
    QHBoxLayout* m_controls;
    QHBoxLayout* m_bar = nullptr;
    QToolButton* m_speed;
    QToolButton* m_previous;
    QToolButton* m_play;
    QToolButton* m_next;
    QVariantAnimation* m_scroll;
    QLabel* m_cover;
    QVariantAnimation* m_turn;
    double m_coverAngle = 0;
    bool m_laidOut = false;
};

}  // namespace quenlo::pages::audio
