#include "toolkit/toggle_switch.h"

#include <QPainter>

namespace quenlo::toolkit {

namespace {
constexpr QSize kTrack{52, 32};
constexpr double kOutline = 2;
}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const {
    return kTrack;
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    // The track, centred in the widget.
    QRectF track(QPointF(0, 0), QSizeF(kTrack));
    track.moveCenter(QRectF(rect()).center());
    const double radius = track.height() / 2;
    const bool on = isChecked();
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.color(group, QPalette::Highlight));
        painter.drawRoundedRect(track, radius, radius);
    } else {
        const QRectF inner =
            track.adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2);
        painter.setPen(QPen(colours.color(group, QPalette::Mid), kOutline));
        painter.setBrush(colours.color(group, QPalette::Base));
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
    // The thumb: larger when on, at the end the state names.
    const double thumb = on ? track.height() - 8 : track.height() - 16;
    const double centreX = on ? track.right() - radius : track.left() + radius;
    QRectF knob(0, 0, thumb, thumb);
    knob.moveCenter(QPointF(centreX, track.center().y()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.color(group, on ? QPalette::HighlightedText : QPalette::Mid));
    painter.drawEllipse(knob);
    if (hasFocus()) {
        painter.setPen(QPen(colours.color(group, QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
}

}  // namespace quenlo::toolkit
