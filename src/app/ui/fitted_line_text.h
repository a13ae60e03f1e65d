#pragma once

#include "toolkit/frame_scheduler.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quenlo::app {

// The outcome of fitting: the font size to show and whether the text fits at it.
struct FitResult {
    double fontSize = 0;
    bool fits = false;
    bool operator==(const FitResult&) const = default;
};

// Whole font sizes from floor(minimum) up to ceil(preferred), bisected for the largest that
// `fitsAt` accepts (it is given a whole size). High × scale when one fits, else
// floor(minimum) × scale with fits false.
FitResult findFittingFontSize(double minimumSize, double preferredSize, double textScale,
                              const std::function<bool(int size)>& fitsAt);

// A title on one line at the largest whole font size that fits its box; the preferred size
// (the style's, raised to the minimum) times the text scale is used without a search when it
// fits. When even the smallest allowed size does not fit, the box shows what the overflow
// builder makes of (the box, the natural one-line size at scale 1). UI thread.
class FittedLineText : public QWidget {
    Q_OBJECT
public:
    using OverflowBuilder = std::function<QWidget*(QSize box, QSize naturalSize)>;
    struct Fields {
        QString text{};
        std::optional<QFont> style{};      // merged onto the widget's font; families and weight
        std::optional<double> fontSize{};  // the style's size in pixels; 14 when absent
        double minimumFontSize = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
        OverflowBuilder overflow{};
        double textScale = 1.0;
    };
    explicit FittedLineText(Fields fields, QWidget* parent = nullptr);

    // Lays the text out for `box` (also done on every resize).
    void fitTo(QSize box);
    const FitResult& result() const { return m_result; }
    QLabel* label() const { return m_label; }
    QWidget* overflowView() const { return m_overflow; }
    // Rounded-up one-line size of the text at `pixelSize`.
    QSize measure(double pixelSize) const;

    // The readers' overflow: a marquee of the natural size, 40 pixels a second, a blank of half
    // the font size between rounds, both ends faded.
    static OverflowBuilder marqueeOverflow(const QString& text, QFont font, double fontSize,
                                           toolkit::FrameScheduler& frames);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont fontAt(double pixelSize) const;

    Fields m_fields;
    QFont m_resolved;
    double m_styleSize;
    FitResult m_result;
    QLabel* m_label;
    QPointer<QWidget> m_overflow;
};

}  // namespace quenlo::app
