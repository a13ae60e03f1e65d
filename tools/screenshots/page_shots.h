#pragma once

// What the page screenshots share: running the loop until loads settle, running a task to its
// end, covers painted on the spot, and saving a widget's picture.

#include "pages/browse/picture_loader.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace quenlo::screenshots {

// Runs the loop for a while so that loads and layouts settle (and left-over pages go).
inline void settle(int ms = 150) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <class T>
void finish(QCoro::Task<T> task) {
    bool done = false;
    auto wrapper = [](QCoro::Task<T> t, bool* d) -> QCoro::Task<void> {
        co_await t;
        *d = true;
    };
    auto running = wrapper(std::move(task), &done);
    QDeadlineTimer deadline(5000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents();
}

// Covers painted on the spot: a gradient in a colour of the key's own.
class PaintedPictures : public pages::browse::PictureLoader {
public:
    void requestPicture(const QString&, const QString& cacheKey, QObject*,
                        std::function<void(const QImage&)> done) override {
        QImage image(140, 200, QImage::Format_RGB32);
        const int hue = int(qHash(cacheKey) % 360);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 140, 200);
        gradient.setColorAt(0, QColor::fromHsv(hue, 120, 230));
        gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 120));
        painter.fillRect(image.rect(), gradient);
        done(image);
    }
    void evictPicture(const QString&, const QString&) override {}
};

inline bool savePicture(QWidget& widget, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = widget.grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write",
                 qPrintable(path));
    return ok;
}

}  // namespace quenlo::screenshots
