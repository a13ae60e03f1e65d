/*
 * Fits one line of text into a box by measuring it at candidate sizes. Each resize runs fitTo,
 * which tries the preferred size, then bisects the whole sizes below it, and finally shows either
 * the label or a freshly built overflow view. The text scale is applied when measuring and to the
 * resulting size, while the search itself runs on unscaled sizes.
 */
#include "app/ui/fitted_line_text.h"

#include "toolkit/marquee_text.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QResizeEvent>

#include <cmath>

namespace quenlo::app {

// Needs a `fitsAt` that, once false, stays false for larger sizes. For 10 to 20 with 13 the
// largest that fits: 15 fails, 12 and 13 fit, 14 fails, and `high` ends at 13. If nothing fits,
// `high` ends one below the minimum, hence the + 1 in the result.
FitResult findFittingFontSize(double minimumSize, double preferredSize, double textScale,
                              const std::function<bool(int size)>& fitsAt) {
    int low = int(std::floor(minimumSize));
    int high = int(std::ceil(preferredSize));
    bool found = false;
    while (high >= low) {
        const int mid = low + (high - low) / 2;
        if (fitsAt(mid)) {
            found = true;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return {(found ? high : high + 1) * textScale, found};
}

FittedLineText::FittedLineText(Fields fields, QWidget* parent)
    : QWidget(parent), m_fields(std::move(fields)), m_label(new QLabel(this)) {
    m_resolved = m_fields.style ? m_fields.style->resolve(font()) : font();
    m_styleSize = m_fields.fontSize.value_or(14.0);
    m_label->setAlignment(m_fields.alignment | Qt::AlignVCenter);
    m_label->setWordWrap(false);
    m_label->hide();
}

QFont FittedLineText::fontAt(double pixelSize) const {
    QFont f = m_resolved;
    // Qt wants a whole pixel size above zero, so 13.4 is both measured and shown as 13.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

QSize FittedLineText::measure(double pixelSize) const {
    const QFontMetricsF metrics(fontAt(pixelSize));
    return {int(std::ceil(metrics.horizontalAdvance(m_fields.text))),
            int(std::ceil(metrics.height()))};
}

void FittedLineText::fitTo(QSize box) {
    const double scale = m_fields.textScale;
    const auto fitsAtSize = [&](double size) {
        const QSize s = measure(size);
        return s.width() <= box.width() && s.height() <= box.height();
    };
    // Raising the preferred size to the minimum keeps the search range from being empty.
    const double preferred = std::max(m_styleSize, m_fields.minimumFontSize);
    if (fitsAtSize(preferred * scale))
        m_result = {preferred * scale, true};
    else
        m_result = findFittingFontSize(m_fields.minimumFontSize, preferred, scale,
                                       [&](int size) { return fitsAtSize(size * scale); });

    // The old view was built for the previous box. Deleting it also clears the QPointer, so
    // overflowView() is null when the label is shown.
    delete m_overflow.data();
    if (m_result.fits || !m_fields.overflow) {
        m_label->setFont(fontAt(m_result.fontSize));
        m_label->setText(m_fields.text);
        m_label->setGeometry(QRect(QPoint(), box));
        m_label->show();
        return;
    }
    m_label->hide();
    m_overflow = m_fields.overflow(box, measure(m_styleSize));
    if (m_overflow) {
        m_overflow->setParent(this);
        // Centres the view vertically; one taller than the box starts at 0 instead of above it.
        m_overflow->move(0, std::max(0, (box.height() - m_overflow->height()) / 2));
        m_overflow->show();
    }
}

void FittedLineText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTo(event->size());
}

FittedLineText::OverflowBuilder FittedLineText::marqueeOverflow(const QString& text, QFont font,
                                                                double fontSize,
                                                                toolkit::FrameScheduler& frames) {
    // `frames` is held by reference and must outlive the builder.
    return [text, font, fontSize, &frames](QSize box, QSize natural) -> QWidget* {
        auto* marquee = new toolkit::MarqueeText(
            text, frames, {.pixelsPerSecond = 40, .blank = fontSize / 2, .fadeFraction = 0.1});
        QFont f = font;
        f.setPixelSize(std::max(1, int(std::lround(fontSize))));
        marquee->setFont(f);
        // A box of the natural size, as far as the given box allows.
        marquee->setFixedSize(natural.boundedTo(box));
        // A natural size of 300 × 20 in a box of 200 × 40 gives 200 × 20, which fitTo then places
        // 10 pixels down.
        return marquee;
    };
}

}  // namespace quenlo::app
