#include "toolkit/progress_spinner.h"

#include <QPainter>

namespace quenlo::toolkit {

ProgressSpinner::ProgressSpinner(int side, qreal strokeWidth, FrameScheduler& frames,
                                 QWidget* parent)
    : AnimatedWidget(frames, parent), m_stroke(strokeWidth) {
    setFixedSize(side, side);
}

void ProgressSpinner::setColor(QColor color) {
    m_color = color;
    update();
}

void ProgressSpinner::frameShown(qint64 elapsedMs) {
    m_angle = double(elapsedMs % 1000) * 360.0 / 1000.0;
    update();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color.isValid() ? m_color : palette().color(QPalette::Highlight), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const qreal inset = m_stroke / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.drawArc(ring, int(-m_angle * 16), 270 * 16);
}

}  // namespace quenlo::toolkit
