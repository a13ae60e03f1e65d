#include "toolkit/masked_layer.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace quenlo::toolkit {

void paintMaskedLayer(QWidget& widget, const std::function<void(QPainter&)>& draw,
                      const QBrush& mask, const QRectF& area) {
    QPixmap layer(widget.size() * widget.devicePixelRatioF());
    layer.setDevicePixelRatio(widget.devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setFont(widget.font());
        p.setPen(widget.palette().color(QPalette::WindowText));
        draw(p);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(area, mask);
    }
    QPainter(&widget).drawPixmap(0, 0, layer);
}

}  // namespace quenlo::toolkit
