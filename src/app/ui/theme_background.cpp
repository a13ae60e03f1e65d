/*
 * Shows a theme's picture under its mask. The constructor gets the picture, either decoded on the
 * spot or delivered later through the loader's callback, which asks for a repaint; until then, or
 * if loading fails, painting lays down the mask alone.
 */
#include "app/ui/theme_background.h"

#include "app/text_forms.h"

#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace quenlo::app {

QByteArray dataUriBytes(const QString& uri) {
    // data:[<media type>][;base64],<data>
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    if (!uri.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0) return {};
    const QString header = uri.mid(5, comma - 5);
    const QByteArray data = uri.mid(comma + 1).toUtf8();
    // Percent-decoding comes first because a URI may write base64 characters as escapes: "SGk%3D"
    // becomes "SGk=", which decodes to "Hi".
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(QByteArray::fromPercentEncoding(data));
    return QByteArray::fromPercentEncoding(data);
}

ThemeBackgroundView::ThemeBackgroundView(const ThemeBackground& background, QSize screen,
                                         const NetworkPictureLoader& loader, QWidget* parent)
    : QWidget(parent), m_background(background), m_screen(screen) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (background.address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        m_picture = QImage::fromData(dataUriBytes(background.address));
    } else if (loader) {
        // The loader may answer after the view is gone, so the callback checks a guarded pointer
        // before touching it.
        QPointer<ThemeBackgroundView> self(this);
        loader(background.address, textMd5Hex(background.address), kBackgroundMaxAgeSeconds, this,
               [self](QImage picture) {
                   if (!self) return;
                   self->m_picture = std::move(picture);
                   self->update();
               });
    }
}

void ThemeBackgroundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area(QPoint(), m_screen.isValid() ? m_screen : size());
    p.setClipRect(area);
    if (!m_picture.isNull()) {
        // Cover: scale until both sides fill the area, centred, the overflow clipped.
        const QSize scaled = m_picture.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint(), scaled);
        target.moveCenter(area.center());
        p.drawImage(target, m_picture);
    }
    p.fillRect(area, m_background.mask);
}

}  // namespace quenlo::app
