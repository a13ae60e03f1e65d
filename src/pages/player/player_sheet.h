#pragma once

#include <QWidget>

#include <functional>

namespace quenlo::pages::player {

// A panel over a player page: a dark barrier over the whole page with the content on a card at
// its centre, kept 40 px from the left and right edges and 24 px from the top and bottom. A press
// on the barrier or Escape closes it (the sheet deletes itself). Owned by the page it covers; UI
// thread.
class PlayerSheet : public QWidget {
public:
    // `fromKeyboard`: the sheet was opened by a key, so its first control takes the focus at
    // once (with the focus ring); else the sheet itself takes it.
    PlayerSheet(QWidget* content, QWidget* page, bool fromKeyboard = false);
    QWidget* content() const { return m_content; }
    // The barrier left free beside the card: left and right, top and bottom.
    static constexpr int kMarginX = 40;
    static constexpr int kMarginY = 24;
    // Closing hides the sheet and hands the keyboard on: to `onClosed` when one is set, else to
    // the page.
    void close();
    void setOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go round the sheet's own controls; the keyboard stays in the sheet.
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    QWidget* m_card;
    QWidget* m_content;
    std::function<void()> m_onClosed;
};

}  // namespace quenlo::pages::player
