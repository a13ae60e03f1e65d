#pragma once

// One page of a comic chapter: its image, scaled to the page's width. While it loads it shows a
// tinted placeholder at least half the screen tall with the loading glyph; a page that cannot be
// had shows the failure glyph, and its entry leaves the picture cache so that it is asked for
// again the next time it comes into view. Taps pass through to the reader's tap layer. UI thread.

#include "pages/browse/picture_loader.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace quenlo::pages::reader {

class ComicPageImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Idle, Loading, Completed, Failed };

    // `pictures` null: the page stays loading. `minLoadingHeight`: half the screen's height.
    ComicPageImage(QString address, browse::PictureLoader* pictures, QColor tint,
                   int minLoadingHeight, QWidget* parent = nullptr);

    const QString& address() const { return m_address; }
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    // The picture cache key: the lower-case hexadecimal MD5 of the address.
    QString cacheKey() const;

    // Asks for the image when the page has none and is not waiting for one.
    void load();
    // The list let the page go: its picture leaves memory, and it loads again when it returns.
    void evict();
    void setMinLoadingHeight(int height);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setState(State state);

    QString m_address;
    browse::PictureLoader* m_pictures;
    QColor m_tint;
    int m_minLoadingHeight;
    State m_state = State::Idle;
    QImage m_image;
};

}  // namespace quenlo::pages::reader
