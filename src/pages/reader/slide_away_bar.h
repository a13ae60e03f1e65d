#pragma once

// The readers' top bar holder: the reader decides when the bar shows; hidden, the bar slides up
// by its own height, shown it slides back, over 300 ms with the standard ease curve. A change of
// direction mid-way turns back from where the bar is; asking for the side it is heading to
// already changes nothing. UI thread; owns the bar it is given.

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

namespace quenlo::pages::reader {

// The ease of the readers' slides: the cubic (0.4, 0.0) (0.2, 1.0).
QEasingCurve standardEase();

class SlideAwayBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 300;
    explicit SlideAwayBar(QWidget* bar, QWidget* parent = nullptr);

    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // 0 shown .. 1 hidden, before the ease curve.
    double progress() const { return m_progress; }
    bool isSliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    QWidget* bar() const { return m_bar; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_bar;
    QVariantAnimation m_slide;
    bool m_shown = true;
    double m_progress = 0;
};

}  // namespace quenlo::pages::reader
