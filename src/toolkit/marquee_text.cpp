#include "toolkit/marquee_text.h"

#include "toolkit/masked_layer.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace quenlo::toolkit {

MarqueeText::MarqueeText(const QString& text, FrameScheduler& frames, Settings settings,
                         QWidget* parent)
    : AnimatedWidget(frames, parent), m_text(text), m_settings(settings) {}

double MarqueeText::roundLength() const {
    return fontMetrics().horizontalAdvance(m_text) + m_settings.blank;
}

double MarqueeText::offsetAt(qint64 elapsedMs) const {
    const double round = roundLength();
    if (round <= 0) return 0;
    return std::fmod(m_settings.pixelsPerSecond * elapsedMs / 1000.0, round);
}

QSize MarqueeText::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

void MarqueeText::frameShown(qint64 elapsedMs) {
    m_offset = offsetAt(elapsedMs);
    // Registered from show to hide: the rounds repeat for as long as the view is shown.
    update();
}

void MarqueeText::paintEvent(QPaintEvent*) {
    // The repetitions go into a layer whose ends are then faded by modulating the alpha.
    const double fade = m_settings.fadeFraction / 2;
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(fade, Qt::black);
    g.setColorAt(1 - fade, Qt::black);
    g.setColorAt(1, Qt::transparent);
    paintMaskedLayer(
        *this,
        [this](QPainter& p) {
            const double round = roundLength();
            const int baseline = (height() + fontMetrics().ascent() - fontMetrics().descent()) / 2;
            for (double x = -m_offset; round > 0 && x < width(); x += round)
                p.drawText(QPointF(x, baseline), m_text);
        },
        g, fade > 0 ? QRectF(rect()) : QRectF());
}

}  // namespace quenlo::toolkit
