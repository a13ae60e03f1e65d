/*
 * Names the focused widget for failure messages and checks a focus ring by polling the display's
 * picture of a widget until four sampled edge points come near its palette's highlight colour.
 */
#include "e2e/key_steps.h"

#include <QColor>
#include <QImage>
#include <QPalette>

#include <cstdlib>

namespace quenlo::e2e {

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return QStringLiteral("nothing");
    return QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') +
           focus->objectName() + QLatin1Char(' ') + shownText(focus);
}

testing::AssertionResult showsFocusRing(QWidget* widget) {
    const QColor ring = widget->palette().color(QPalette::Highlight);
    QString seen;
    // The three channel differences are summed: 20 off in each channel still passes (60), 21 in
    // each fails (63).
    auto close = [&](const QColor& c) {
        return std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                   std::abs(c.blue() - ring.blue()) <=
               60;
    };
    const bool shown = waitUntil([&] {
        const QImage picture = screenPictureOf(widget);
        if (picture.isNull()) return false;
        // Picture pixels per widget unit: a 200-wide widget pictured 400 pixels wide gives 2, so x
        // = 199 samples pixel 398.
        const qreal scale = picture.width() / qreal(widget->width());
        const int w = widget->width(), h = widget->height();
        const QPoint edges[] = {{w / 2, 0}, {w / 2, h - 1}, {0, h / 2}, {w - 1, h / 2}};
        // Starts afresh on each poll, so a failure lists only the last usable picture's colours.
        seen.clear();
        bool all = true;
        for (QPoint at : edges) {
            const QColor c = picture.pixelColor(int(at.x() * scale), int(at.y() * scale));
            seen += c.name() + QLatin1Char(' ');
            all = all && close(c);
        }
        return all;
    });
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "no focus ring of " << ring.name().toStdString() << " on "
           << widget->metaObject()->className() << "; the edges show " << seen.toStdString();
}

}  // namespace quenlo::e2e
