#pragma once

#include "app/ui/theme.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace quenlo::app {

// Loads a network picture through the image loader's disk cache: the address, its cache key,
// the longest time the cached copy may be kept, and where to deliver the picture (a null image
// on failure). Given by the start-up code; the loader belongs to the sources subsystem.
using NetworkPictureLoader =
    std::function<void(const QString& address, const QString& cacheKey, qint64 maxAgeSeconds,
                       QObject* context, std::function<void(QImage)> done)>;

// How long a cached background picture may be kept: 360 days.
inline constexpr qint64 kBackgroundMaxAgeSeconds = 31'104'000;

// The bytes of a "data:" URI's data part (base64 or percent-encoded); empty when it has none.
QByteArray dataUriBytes(const QString& uri);

// The page background of a theme with a picture: the picture scaled to cover the screen size
// and clipped, under a plain layer of the mask colour. A "data:" picture is decoded at once; a
// network one comes through `loader` under the MD5 cache key of the address. UI thread.
class ThemeBackgroundView : public QWidget {
    Q_OBJECT
public:
    ThemeBackgroundView(const ThemeBackground& background, QSize screen,
                        const NetworkPictureLoader& loader, QWidget* parent = nullptr);
    const QImage& picture() const { return m_picture; }
    QColor mask() const { return m_background.mask; }
    QSize screenSize() const { return m_screen; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeBackground m_background;
    QSize m_screen;
    QImage m_picture;
};

}  // namespace quenlo::app
