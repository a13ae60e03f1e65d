// Makes the detail page's portrait cover backdrop (the picture filling the box, a Gaussian blur of
// sigma 10, the fade mask) kRounds times at each box size by resizing the cover and painting it,
// then paints it kRounds times at the last size without a change, and prints the median and the
// 99th percentile of both. Runs on the offscreen platform unless another one is set.

#include "bench_support.h"
#include "pages/detail/detail_cover.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

using namespace quenlo;

constexpr int kRounds = 30;

class GradientPicture : public pages::browse::PictureLoader {
public:
    void requestPicture(const QString&, const QString&, QObject*,
                        std::function<void(const QImage&)> done) override {
        QImage image(300, 428, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 300, 428);
        gradient.setColorAt(0, QColor(220, 120, 60));
        gradient.setColorAt(1, QColor(40, 60, 160));
        painter.fillRect(image.rect(), gradient);
        done(image);
    }
    void evictPicture(const QString&, const QString&) override {}
};

double paintMs(QWidget& widget, QImage& target) {
    QElapsedTimer timer;
    timer.start();
    widget.render(&target);
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    GradientPicture pictures;
    runtime::VideoItem item;
    item.id = QStringLiteral("v");
    item.name = QStringLiteral("Video");
    item.pic = QStringLiteral("http://127.0.0.1/cover.jpg");
    pages::detail::CoverView cover(item, std::nullopt, &pictures);
    cover.setPortrait(true);
    for (const QSize size : {QSize(420, 236), QSize(1080, 608)}) {
        std::vector<double> made;
        QImage target(size, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < kRounds; ++i) {
            // A one-pixel change of width makes the backdrop again.
            cover.resize(size.width() - i % 2, size.height());
            made.push_back(paintMs(cover, target));
        }
        std::vector<double> copied;
        for (int i = 0; i < kRounds; ++i) copied.push_back(paintMs(cover, target));
        std::printf(
            "backdrop %dx%d: made %.2f ms median, %.2f ms p99; repaint %.3f ms median, "
            "%.3f ms p99 (%d backdrops made)\n",
            size.width(), size.height(), bench::median(made), bench::percentile(made, 0.99),
            bench::median(copied), bench::percentile(copied, 0.99), cover.faceRenders());
    }
    return 0;
}
