#pragma once

#include "toolkit/animated_widget.h"

#include <QColor>
#include <QWidget>

namespace quenlo::toolkit {

// An indeterminate progress ring: an arc that turns once a second while shown, on the
// scheduler's frames. The colour is the palette's highlight unless one is given. UI thread.
class ProgressSpinner : public AnimatedWidget {
    Q_OBJECT
public:
    ProgressSpinner(int side, qreal strokeWidth, FrameScheduler& frames, QWidget* parent = nullptr);
    void setColor(QColor color);
    qreal strokeWidth() const { return m_stroke; }
    // The arc's start angle in degrees (0 before the first frame).
    double angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void frameShown(qint64 elapsedMs) override;

private:
    qreal m_stroke;
    QColor m_color;
    double m_angle = 0;
};

}  // namespace quenlo::toolkit
