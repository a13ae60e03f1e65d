#include "toolkit/track_click.h"

#include <QProxyStyle>
#include <QSlider>

namespace quenlo::toolkit {

namespace {

class TrackClickStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

void jumpToClickedSpot(QSlider* slider) {
    auto* style = new TrackClickStyle;
    style->setParent(slider);
    slider->setStyle(style);
}

}  // namespace quenlo::toolkit
