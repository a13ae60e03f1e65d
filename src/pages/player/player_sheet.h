#pragma once

#include <QWidget>

namespace quenlo::pages::player {

// A panel over a player page: a dark barrier over the whole page with the content on a card at
// its centre, kept 40 px from the left and right edges and 24 px from the top and bottom. A press
// on the barrier or Escape closes it (the sheet deletes itself). Owned by the page it covers; UI
// thread.
class PlayerSheet : public QWidget {
public:
    PlayerSheet(QWidget* content, QWidget* page);
    QWidget* content() const { return m_content; }
    // The barrier left free beside the card: left and right, top and bottom.
    static constexpr int kMarginX = 40;
    static constexpr int kMarginY = 24;
    void close();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* m_card;
    QWidget* m_content;
};

}  // namespace quenlo::pages::player
