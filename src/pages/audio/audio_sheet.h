#pragma once

// The sheet of a mini player: its panel lies at the bottom of the window over a dimmed barrier,
// as a dialog route of the navigator, so the back key closes it as well as a tap beside the panel.
// UI thread; the navigator owns the sheet and the panel.

#include "toolkit/navigator.h"

#include <QWidget>

#include <functional>

namespace quenlo::pages::audio {

class AudioSheet : public QWidget {
    Q_OBJECT
public:
    // The panel's share of the window's height, and its widest width.
    static constexpr double kHeightShare = 0.7;
    static constexpr int kMaxWidth = 600;

    // Pushes a sheet holding `panel` (taken over) on `navigator`; `closed` runs once, when the
    // sheet leaves the stack.
    static AudioSheet* open(toolkit::Navigator& navigator, QWidget* panel,
                            std::function<void()> closed);

    QWidget* panel() const { return m_panel; }
    // Takes the sheet (and whatever lies over it) off the stack.
    void dismiss();

    // As large as the barrier allows: the sheet covers it and places its panel itself.
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit AudioSheet(QWidget* panel);

    QWidget* m_frame;
    QWidget* m_panel;
};

}  // namespace quenlo::pages::audio
