/*
 * Slides a bar up out of its holder and back. The animation moves m_progress evenly in time, and
 * place() applies the ease curve when it turns progress into an offset. The holder keeps its size;
 * only the bar inside it moves.
 */
#include "pages/reader/slide_away_bar.h"

#include <QEasingCurve>
#include <QResizeEvent>

#include <cmath>

namespace quenlo::pages::reader {

QEasingCurve standardEase() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

SlideAwayBar::SlideAwayBar(QWidget* bar, QWidget* parent) : QWidget(parent), m_bar(bar) {
    m_bar->setParent(this);
    m_slide.setEasingCurve(QEasingCurve::Linear);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        place();
    });
    place();
}

void SlideAwayBar::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    const double target = shown ? 0.0 : 1.0;
    m_slide.stop();
    m_slide.setStartValue(m_progress);
    m_slide.setEndValue(target);
    // The time shrinks with the way left: turning back to shown at progress 0.4 takes 300 * 0.4 =
    // 120 ms. The minimum of 1 ms avoids a zero duration.
    m_slide.setDuration(std::max(1, int(std::lround(kSlideMs * std::abs(target - m_progress)))));
    m_slide.start();
}

QSize SlideAwayBar::sizeHint() const {
    return m_bar->sizeHint();
}

void SlideAwayBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SlideAwayBar::place() {
    static const QEasingCurve ease = standardEase();
    const int h = height();
    m_bar->setGeometry(0, -int(std::lround(h * ease.valueForProgress(m_progress))), width(), h);
}

}  // namespace quenlo::pages::reader
