/*
 * Draws one line of text itself or hands the box to a child marquee. A change of the scrolling
 * switch, the size or the font goes through refresh(), which creates, drops or resizes the marquee
 * and asks for a repaint. paintEvent then draws nothing while a marquee exists; otherwise it
 * centres, clips or fades the text.
 */
#include "toolkit/overflow_line.h"

#include "toolkit/masked_layer.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace quenlo::toolkit {

OverflowLine::OverflowLine(const QString& text, FrameScheduler& frames, Settings settings,
                           QWidget* parent)
    : QWidget(parent), m_text(text), m_frames(frames), m_settings(settings) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool OverflowLine::fits() const {
    return fontMetrics().horizontalAdvance(m_text) <= width();
}

QSize OverflowLine::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

void OverflowLine::setScrolling(bool on) {
    if (on == m_scrolling) return;
    m_scrolling = on;
    refresh();
}

void OverflowLine::setCut(Cut cut) {
    m_settings.cut = cut;
    update();
}

void OverflowLine::resizeEvent(QResizeEvent*) {
    refresh();
}

void OverflowLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) refresh();
}

void OverflowLine::refresh() {
    const bool scroll = m_scrolling && !fits();
    if (scroll && !m_marquee) {
        m_marquee = new MarqueeText(m_text, m_frames, m_settings.marquee, this);
        m_marquee->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_marquee->show();
    } else if (!scroll && m_marquee) {
        // Deleting the marquee also clears the QPointer, so the test below and the one in
        // paintEvent see null.
        delete m_marquee.data();
    }
    if (m_marquee) m_marquee->setGeometry(rect());
    update();
}

void OverflowLine::paintEvent(QPaintEvent*) {
    if (m_marquee) return;
    const QFontMetrics metrics = fontMetrics();
    const int advance = metrics.horizontalAdvance(m_text);
    // Centres the font's box vertically: height 30, ascent 12 and descent 4 give a baseline of 19,
    // with 7 pixels free above and below.
    const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    if (advance <= width() || m_settings.cut == Cut::Clip) {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QPointF(advance <= width() ? (width() - advance) / 2.0 : 0, baseline), m_text);
        return;
    }
    // Faded: the line goes into a layer whose right end is then faded out.
    const double fade = metrics.horizontalAdvance(QChar(0x2026));
    // With a width of 200 and an ellipsis 12 wide, the fade runs from x 188 to 200.
    QLinearGradient g(width() - fade, 0, width(), 0);
    g.setColorAt(0, Qt::black);
    g.setColorAt(1, Qt::transparent);
    paintMaskedLayer(
        *this, [this, baseline](QPainter& p) { p.drawText(QPointF(0, baseline), m_text); }, g,
        QRectF(width() - fade, 0, fade, height()));
}

}  // namespace quenlo::toolkit
