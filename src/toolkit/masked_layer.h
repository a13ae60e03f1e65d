#pragma once

#include <QBrush>
#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

namespace quenlo::toolkit {

// Paints on `widget` (from its paint event) what `draw` paints into a transparent layer of the
// widget's size, with the widget's font and its window text colour as the pen; over `area` the
// layer first takes the opacity of `mask` (destination-in), elsewhere it stays as drawn.
void paintMaskedLayer(QWidget& widget, const std::function<void(QPainter&)>& draw,
                      const QBrush& mask, const QRectF& area);

}  // namespace quenlo::toolkit
