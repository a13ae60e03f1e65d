#pragma once

#include <QAbstractButton>

namespace quenlo::toolkit {

// An on/off switch drawn from the widget's palette, the same in light and dark schemes: on, a
// track in the highlight colour with a thumb of the highlighted-text colour at its right end;
// off, a track in the base colour ringed by a 2 px outline (the palette's mid colour) with a
// smaller thumb of that colour at its left end. Checkable; a click or Space toggles it. UI thread.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace quenlo::toolkit
