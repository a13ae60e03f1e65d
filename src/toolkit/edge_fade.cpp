/*
 * Fades the ends of a scrolling view where content lies beyond them. Bar changes and resizes reach
 * updateMask(), which turns the distances hidden before and after the viewport into two stops
 * between 0 and 1; the effect then redraws the view through a gradient built from those stops.
 */
#include "toolkit/edge_fade.h"

#include <QAbstractScrollArea>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace quenlo::toolkit {

EdgeFadeStops scrollEdgeFadeStops(double before, double after, double viewport, double fadeLength,
                                  double reach) {
    const auto factor = [reach](double beyond) {
        return beyond > 0 ? std::clamp(beyond / reach, 0.0, 1.0) : 0.0;
    };
    // Each fade covers at most half the viewport, so the two never cross. With a fade length of
    // 40, a viewport of 400, a reach of 20 and 10 hidden before, the start stop is 0.1 * 0.5 =
    // 0.05.
    const double length = viewport > 0 ? std::clamp(fadeLength / viewport, 0.0, 0.5) : 0.5;
    return {length * factor(before), 1 - length * factor(after)};
}

QGradientStops edgeFadeGradient(EdgeFadeStops stops) {
    const double s = std::clamp(stops.start, 0.0, 1.0);
    const double e = std::clamp(stops.end, 0.0, 1.0);
    const QColor clear(255, 255, 255, 0);
    const QColor solid(255, 255, 255, 255);
    QGradientStops out;
    out.append({0.0, s > 0 ? clear : solid});
    if (s > 0) out.append({s, solid});
    if (e < 1) out.append({e, solid});
    out.append({1.0, e < 1 ? clear : solid});
    return out;
}

void EdgeFadeEffect::setStops(EdgeFadeStops stops, bool vertical) {
    if (stops == m_stops && vertical == m_vertical) return;
    m_stops = stops;
    m_vertical = vertical;
    update();
}

void EdgeFadeEffect::draw(QPainter* painter) {
    if (m_stops == EdgeFadeStops{}) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    QPixmap layer = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (layer.isNull()) return;
    {
        // This painter must end before the layer is drawn below, which the inner block ensures.
        QPainter p(&layer);
        const QSizeF size = layer.deviceIndependentSize();
        QLinearGradient g(0, 0, m_vertical ? 0 : size.width(), m_vertical ? size.height() : 0);
        g.setStops(edgeFadeGradient(m_stops));
        g.setSpread(QGradient::ReflectSpread);
        // Keeps the view's own colours and multiplies their alpha by the gradient's, so the white
        // of the stops never shows.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(QPointF(), size), g);
    }
    painter->drawPixmap(offset, layer);
}

ScrollEdgeFade::ScrollEdgeFade(ContentBuilder build, Qt::Orientation axis, QWidget* parent)
    : QWidget(parent), m_view(build()), m_effect(new EdgeFadeEffect(this)), m_axis(axis) {
    m_view->setParent(this);
    m_view->setGraphicsEffect(m_effect);
    QScrollBar* bar =
        axis == Qt::Vertical ? m_view->verticalScrollBar() : m_view->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ScrollEdgeFade::updateMask);
    // Content that grows or shrinks changes what lies after the viewport without moving the value.
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollEdgeFade::updateMask);
    updateMask();
}

void ScrollEdgeFade::updateMask() {
    if (!m_view) return;
    const bool vertical = m_axis == Qt::Vertical;
    const QScrollBar* bar = vertical ? m_view->verticalScrollBar() : m_view->horizontalScrollBar();
    const QSize viewport = m_view->viewport()->size();
    m_effect->setStops(
        scrollEdgeFadeStops(bar->value() - bar->minimum(), bar->maximum() - bar->value(),
                            vertical ? viewport.height() : viewport.width()),
        vertical);
}

void ScrollEdgeFade::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view is sized by hand here, before the mask reads its viewport.
    if (m_view) m_view->setGeometry(rect());
    updateMask();
}

}  // namespace quenlo::toolkit
