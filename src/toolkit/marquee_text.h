#pragma once

#include "toolkit/animated_widget.h"

#include <QWidget>

namespace quenlo::toolkit {

// One line of text that scrolls sideways at a constant speed, round after round, with a blank
// between repetitions; both ends fade over a fraction of the width. Each round moves by the
// text's width plus the blank, so the repetitions follow without a jump. Frames come from the
// scheduler. UI thread.
class MarqueeText : public AnimatedWidget {
    Q_OBJECT
public:
    struct Settings {
        double pixelsPerSecond = 40;
        double blank = 0;           // space between repetitions, logical pixels
        double fadeFraction = 0.1;  // of the width at each end; the fade reaches full at half
    };
    MarqueeText(const QString& text, FrameScheduler& frames, Settings settings,
                QWidget* parent = nullptr);

    // The offset of the first repetition at `elapsedMs` after the start, in [0, round length).
    double offsetAt(qint64 elapsedMs) const;
    double roundLength() const;
    double offset() const { return m_offset; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void frameShown(qint64 elapsedMs) override;

private:
    QString m_text;
    Settings m_settings;
    double m_offset = 0;
};

}  // namespace quenlo::toolkit
