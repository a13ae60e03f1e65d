/*
 * Joins the lines from a subtitle stream into one text and paints it line by line over a
 * translucent box. The stream callback stores the text and asks for a repaint; font and box are
 * worked out afresh from the widget's current size, so a resize leaves no stale layout. textBox
 * and paintEvent have to use the same font and line height, or the lines drift out of the box.
 */
#include "pages/player/subtitle_layer.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quenlo::pages::player {

namespace {
constexpr double kFullSizeArea = 1920.0 * 1080.0;
// fromRgba keeps the alpha byte (170 of 255); the plain QColor(QRgb) constructor would ignore it
// and give an opaque box.
const QColor kBoxColour = QColor::fromRgba(0xAA000000);
}  // namespace

QString subtitleText(const QStringList& lines) {
    QStringList shown;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) shown << trimmed;
    }
    return shown.join(QLatin1Char('\n'));
}

double subtitleScale(QSizeF viewSize) {
    // A 960 by 540 view has a quarter of the full area, so the scale is 0.5 and the 32 px font
    // becomes 16 px.
    return std::sqrt(std::clamp(viewSize.width() * viewSize.height() / kFullSizeArea, 0.0, 1.0));
}

SubtitleLayer::SubtitleLayer(const quenlo::player::StateStream<QStringList>& lines, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_subscription = lines.listen([this](const QStringList& value) {
        QString text = subtitleText(value);
        if (text == m_text) return;
        m_text = std::move(text);
        update();
    });
}

QFont SubtitleLayer::textFont() const {
    QFont f = font();
    // Qt needs a pixel size above 0, and a view without area scales to 0.
    f.setPixelSize(std::max(1, int(std::lround(kFontPixels * textScale()))));
    f.setWeight(QFont::Normal);
    return f;
}

QRect SubtitleLayer::textBox() const {
    if (m_text.isEmpty()) return {};
    const QFontMetricsF metrics(textFont());
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    double width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const double lineHeight = metrics.height() * kLineHeight;
    const double height = lineHeight * lines.size();
    width = std::min(width, double(this->width() - 2 * kSidePadding));
    const double left = (this->width() - width) / 2;
    // The bottom edge is fixed, so a further line makes the box grow upwards.
    const double top = this->height() - kBottomPadding - height;
    return QRectF(left, top, width, height).toAlignedRect();
}

void SubtitleLayer::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QPainter painter(this);
    painter.setFont(textFont());
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height() * kLineHeight;
    const QRect box = textBox();
    painter.fillRect(box, kBoxColour);
    painter.setPen(Qt::white);
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRectF(box.left(), box.top() + i * lineHeight, box.width(), lineHeight),
                         Qt::AlignCenter, lines[i]);
}

}  // namespace quenlo::pages::player
